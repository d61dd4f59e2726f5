// The fake's Epic behaviour: which request gets which answer. Answers carry
// the members the real services send that the program reads, plus a few
// others, with Epic's own error texts.
#include "epic_fake.h"

#include <boost/beast/core/detail/base64.hpp>

#include <chrono>
#include <cstdio>

namespace taldrin::fake {
namespace {

// The routes below match these paths exactly, after path_of has dropped the query; the catalog
// route instead takes any path that runs from CATALOG_PREFIX to CATALOG_SUFFIX.
constexpr const char* TOKEN_PATH = "/account/api/oauth/token";
constexpr const char* ASSETS_PATH = "/launcher/api/public/assets/Windows";
constexpr const char* CATALOG_PREFIX = "/catalog/api/shared/namespace/";
constexpr const char* CATALOG_SUFFIX = "/bulk/items";
constexpr const char* REDIRECT_PATH = "/id/api/redirect";
constexpr const char* LOGIN_PATH = "/id/login";
constexpr const char* SIGN_IN_PATH = "/fake/sign-in";
constexpr const char* FORM_TYPE = "application/x-www-form-urlencoded";

// Encodes into a buffer sized by encoded_size, then shrinks it to the count encode reports; the
// three bytes "a:b" give four characters. token() compares the result with the Authorization
// header, so it must match the client's Basic encoding byte for byte.
std::string base64(const std::string& text) {
  namespace b64 = boost::beast::detail::base64;
  std::string out(b64::encoded_size(text.size()), '\0');
  out.resize(b64::encode(out.data(), text.data(), text.size()));
  return out;
}

// Keeps everything before the first '?'; when there is no '?', find gives npos and the whole
// target is kept.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// Flooring to whole seconds first makes the fixed ".000Z" fraction true. The stamp is UTC in the
// form YYYY-MM-DDTHH:MM:SS.000Z; for example, seconds_from_now 7200 gives the current UTC time
// plus two hours.
std::string utc_stamp(std::int64_t seconds_from_now) {
  using namespace std::chrono;
  auto t = floor<seconds>(system_clock::now()) + seconds(seconds_from_now);
  auto day = floor<days>(t);
  year_month_day ymd(day);
  hh_mm_ss hms(t - day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.000Z", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// Builds Epic's error shape; numericErrorCode repeats the HTTP status, so a 401 answer carries 401
// in both places.
EpicFake::Reply error(int status, const std::string& code, const std::string& message) {
  FakeJson body{{"errorCode", code}, {"errorMessage", message}, {"numericErrorCode", status}};
  return {status, "application/json", body.dump(), ""};
}

// Reuses the form decoder by wrapping the text as the value of a single field named x and reading
// that field back.
std::string percent_decode(const std::string& text) {
  auto decoded = decode_form("x=" + text);
  return decoded["x"];
}

}  // namespace

// Codes are single-use: token() erases a code when it is exchanged, so each code added here yields
// one token answer.
void EpicFake::accept_code(const std::string& code) {
  std::lock_guard lock(mutex_);
  codes_.insert(code);
}

// With nullopt, issue_tokens leaves displayName out of the token answer altogether.
void EpicFake::set_display_name(const std::optional<std::string>& name) {
  std::lock_guard lock(mutex_);
  display_name_ = name;
}

// issue_tokens uses this for both expires_in and expires_at of later token answers; answers
// already given keep their values.
void EpicFake::set_token_lifetime(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  lifetime_ = seconds;
}

// Holds one answer. token() returns it for the next token request, before any credential check,
// and then clears it.
void EpicFake::fail_next_token(const FakeAnswer& answer) {
  std::lock_guard lock(mutex_);
  next_token_failure_ = answer;
}

void EpicFake::accept_refresh_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  refresh_tokens_.insert(token);
}

void EpicFake::accept_access_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  access_tokens_.insert(token);
}

void EpicFake::set_assets(const FakeJson& assets) {
  std::lock_guard lock(mutex_);
  assets_ = assets;
}

// Registers an owned game twice: as an assets entry whose appName and assetId are "app-" plus the
// id, and as a catalog item in the games category. A non-array assets_ is first replaced by an
// empty array, which discards it. A repeated id replaces the catalog item but adds a second assets
// entry.
void EpicFake::add_game(const std::string& ns, const std::string& id, const std::string& title) {
  std::lock_guard lock(mutex_);
  if (!assets_.is_array()) assets_ = FakeJson::array();
  assets_.push_back({{"appName", "app-" + id}, {"labelName", "Live"}, {"buildVersion", "1.0"},
                     {"catalogItemId", id}, {"namespace", ns}, {"assetId", "app-" + id}});
  catalog_[ns][id] = {{"id", id}, {"title", title}, {"namespace", ns},
                      {"categories", {{{"path", "games"}}, {{"path", "applications"}}}}};
}

void EpicFake::add_catalog_item(const std::string& ns, const std::string& id, const FakeJson& item) {
  std::lock_guard lock(mutex_);
  catalog_[ns][id] = item;
}

// From now on, every catalog request for this namespace that passes the token check gets this
// answer; nothing here counts it down or resets it.
void EpicFake::fail_namespace(const std::string& ns, const FakeAnswer& answer) {
  std::lock_guard lock(mutex_);
  failing_namespaces_[ns] = answer;
}

std::vector<FakeRequest> EpicFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Matches a prefix against the raw target, query included. The copy comes from requests(), so the
// lock is held only while copying.
std::vector<FakeRequest> EpicFake::requests_to(const std::string& path_prefix) const {
  std::vector<FakeRequest> out;
  for (auto& r : requests())
    if (r.target.rfind(path_prefix, 0) == 0) out.push_back(r);
  return out;
}

void EpicFake::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Every request is recorded first, unmatched ones included. The inner block ends the lock before
// the handlers below run, because they take mutex_ themselves.
EpicFake::Reply EpicFake::handle(const FakeRequest& request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::string path = path_of(request.target);
  if (request.method == "POST" && path == TOKEN_PATH) return token(request);
  if (request.method == "GET" && path == ASSETS_PATH) return assets(request);
  // The catalog route needs a GET path that begins with the prefix, runs past it and ends in the
  // suffix; whatever lies between them is the namespace.
  if (request.method == "GET" && path.rfind(CATALOG_PREFIX, 0) == 0 && path.size() > 30 &&
      path.substr(path.size() - std::string(CATALOG_SUFFIX).size()) == CATALOG_SUFFIX) {
    // For "/catalog/api/shared/namespace/ns1/bulk/items", cutting the prefix leaves
    // "ns1/bulk/items" and the resize drops the suffix, giving "ns1", which is then
    // percent-decoded.
    std::string ns = path.substr(std::string(CATALOG_PREFIX).size());
    ns.resize(ns.size() - std::string(CATALOG_SUFFIX).size());
    return catalog(request, percent_decode(ns));
  }
  // While a sign-in is pending (from require_sign_in until sign_in), the redirect page carries no
  // code; after that, each visit mints a new one.
  if (request.method == "GET" && path == REDIRECT_PATH) {
    bool waiting;
    {
      std::lock_guard lock(mutex_);
      waiting = sign_in_pending_;
    }
    return waiting ? waiting_page() : redirect_page();
  }
  if (request.method == "POST" && path == SIGN_IN_PATH) {
    sign_in();
    return {200, "application/json", "{}", ""};
  }
  if (request.method == "GET" && path == LOGIN_PATH) return login_page(request);
  // Anything not matched above gets Epic's not-found error, including a known path with the wrong
  // method.
  return error(404, "errors.com.epicgames.common.not_found",
               "Sorry the resource you were trying to find could not be found");
}

// counter_ is shared with redirect_page, so token numbers and code numbers interleave. Both new
// tokens become acceptable at once; refresh_expires is a fixed count of seconds, while expires_in
// follows lifetime_.
FakeJson EpicFake::issue_tokens() {
  // The mutex is held by the caller.
  ++counter_;
  std::string access = "fake-access-" + std::to_string(counter_) + "-e1c0a9";
  std::string refresh = "fake-refresh-" + std::to_string(counter_) + "-77b3d2";
  access_tokens_.insert(access);
  refresh_tokens_.insert(refresh);
  FakeJson answer{{"access_token", access},
                  {"expires_in", lifetime_},
                  {"expires_at", utc_stamp(lifetime_)},
                  {"token_type", "bearer"},
                  {"refresh_token", refresh},
                  {"refresh_expires", 1987200},
                  {"refresh_expires_at", utc_stamp(1987200)},
                  {"account_id", "0b0f09b400854b9b98932dd9e5abe7c5"},
                  {"client_id", client_id_}};
  if (display_name_) answer["displayName"] = *display_name_;
  answer["app"] = "taldrin";
  return answer;
}

EpicFake::Reply EpicFake::token(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (next_token_failure_) {
    FakeAnswer a = *next_token_failure_;
    next_token_failure_.reset();
    return {a.status, "application/json", a.body, ""};
  }
  // The header must equal "basic " in lower case plus the Base64 of id:secret; any other spelling
  // or scheme gets 401. This is checked before the content type.
  if (request.authorization != "basic " + base64(client_id_ + ":" + client_secret_))
    return error(401, "errors.com.epicgames.account.invalid_client_credentials",
                 "Sorry the client credentials you are using are invalid");
  if (request.content_type != FORM_TYPE)
    return error(400, "errors.com.epicgames.common.unsupported_media_type", "Unsupported form");
  // A missing grant_type becomes the empty kind and falls through to the unsupported-grant error.
  auto grant = request.form.find("grant_type");
  std::string kind = grant == request.form.end() ? "" : grant->second;
  if (kind == "authorization_code") {
    auto code = request.form.count("code") ? request.form.at("code") : "";
    // erase returns 1 only for a known code, so an exchange succeeds once; a second exchange of
    // the same code gets the not-found error.
    if (!codes_.erase(code))
      return error(400, "errors.com.epicgames.account.oauth.authorization_code_not_found",
                   "Sorry the authorization code you supplied was not found. It is possible "
                   "that it was no longer valid");
    return {200, "application/json", issue_tokens().dump(), ""};
  }
  if (kind == "refresh_token") {
    auto refresh = request.form.count("refresh_token") ? request.form.at("refresh_token") : "";
    // Refresh tokens rotate: the used one is erased and issue_tokens adds a fresh pair. Reusing an
    // old refresh token therefore fails, while the old access token stays in access_tokens_.
    if (!refresh_tokens_.erase(refresh))
      return error(400, "errors.com.epicgames.account.auth_token.invalid_refresh_token",
                   "Sorry the refresh token '" + refresh + "' is invalid");
    return {200, "application/json", issue_tokens().dump(), ""};
  }
  return error(400, "errors.com.epicgames.common.oauth.unsupported_grant_type",
               "Unsupported grant type: " + kind);
}

// The caller must hold mutex_. Only the lower-case "bearer " scheme passes, and the rest of the
// header must be an access token that was issued or accepted earlier.
bool EpicFake::authorised(const FakeRequest& request) const {
  const std::string scheme = "bearer ";
  if (request.authorization.rfind(scheme, 0) != 0) return false;
  return access_tokens_.count(request.authorization.substr(scheme.size())) > 0;
}

EpicFake::Reply EpicFake::assets(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (!authorised(request))
    return error(401, "errors.com.epicgames.common.authentication.token_verification_failed",
                 "Sorry the OAuth token is invalid");
  return {200, "application/json", assets_.dump(), ""};
}

// Checks run in this order: token, then a configured namespace failure, then the lookup. Only
// requested ids present in the namespace appear in the answer; unknown ids and unknown namespaces
// give an empty object with status 200.
EpicFake::Reply EpicFake::catalog(const FakeRequest& request, const std::string& ns) {
  std::lock_guard lock(mutex_);
  if (!authorised(request))
    return error(401, "errors.com.epicgames.common.authentication.token_verification_failed",
                 "Sorry the OAuth token is invalid");
  auto failing = failing_namespaces_.find(ns);
  if (failing != failing_namespaces_.end())
    return {failing->second.status, "application/json", failing->second.body, ""};
  FakeJson answer = FakeJson::object();
  auto items = catalog_.find(ns);
  // Each id query value is looked up in turn; an id asked for twice is written twice to the same
  // key.
  for (const auto& id : query_values(request.target, "id"))
    if (items != catalog_.end() && items->second.count(id)) answer[id] = items->second.at(id);
  return {200, "application/json", answer.dump(), ""};
}

// Mints a fresh single-use code on each call and registers it in codes_, so the code shown can be
// exchanged once at the token route.
EpicFake::Reply EpicFake::redirect_page() {
  std::lock_guard lock(mutex_);
  std::string code = "fakecode" + std::to_string(++counter_) + "a1b2c3d4e5f6";
  codes_.insert(code);
  FakeJson body{{"warning", "Do not share this code with any 3rd party service."},
                {"redirectUrl", "https://localhost/launcher/authorized?code=" + code},
                {"authorizationCode", code},
                {"exchangeCode", nullptr},
                {"sid", nullptr}};
  return {200, "application/json", body.dump(), ""};
}

EpicFake::Reply EpicFake::login_page(const FakeRequest& request) {
  // The fake is always signed in: straight on to the page that shows the code.
  auto targets = query_values(request.target, "redirectUrl");
  // Without a redirectUrl parameter the answer is 400; otherwise it is a 302 carrying the first
  // redirectUrl value exactly as query_values returned it.
  if (targets.empty()) return {400, "text/html", "<p>redirectUrl fehlt</p>", ""};
  return {302, "text/html", "", targets.front()};
}

}  // namespace taldrin::fake
