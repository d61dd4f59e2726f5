/*
 * Keeps the Epic account link in a one-line token file in the profile. epic_connect trades a
 * cleaned authorisation code for tokens and writes them, and epic_account reads the stored display
 * name. _epic_access_token returns the stored access token while its expiry lies beyond the
 * margin; otherwise it renews the token with the refresh token and rewrites the file. When renewal
 * is impossible or refused, it calls epic_disconnect to remove the file. One mutex serialises
 * every access-token read and renewal.
 */
#include "epic/epic_token.h"

#include <mutex>
#include <system_error>

#include "common/errors.h"
#include "epic/epic_request.h"
#include "discovery/unicode_text.h"
#include "epic/epic_text.h"
#include "platform/files.h"
#include "profile/log.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace {

// The members written to the token file, in this order; anything else in Epic's answer is dropped.
constexpr const char* TOKEN_KEYS[] = {"access_token", "refresh_token", "expires_at", "displayName"};
constexpr const char* DEFAULT_ACCOUNT_NAME = "Epic-Konto";
// The expiry is compared on its first 19 characters only, so fractions and zone suffixes are cut
// off.
constexpr size_t STAMP_LENGTH = 19;  // YYYY-MM-DDTHH:MM:SS

constexpr const char* MSG_EMPTY_CODE = "Bitte den Anmeldecode einfügen.";
constexpr const char* MSG_NOT_LINKED = "Nicht mit Epic verbunden.";
constexpr const char* MSG_EXPIRED = "Die Epic-Verknüpfung ist abgelaufen — bitte neu verbinden.";
constexpr const char* MSG_REFUSED = "Epic hat die Verknüpfung abgelehnt — bitte neu verbinden.";
constexpr const char* MSG_UNEXPECTED = "Unerwartete Antwort von Epic.";
constexpr const char* LOG_REMOVED = "Epic-Verknüpfung entfernt";
constexpr const char* LOG_NOT_REMOVED = "Epic-Verknüpfung ließ sich nicht entfernen: ";

// Held from reading the token file to storing a renewal, so that two Epic
// reads at the same time never present the same refresh token twice (Epic
// accepts each refresh token once; the loser would remove the link).
std::mutex renewal_mutex;

// nullopt when the file cannot be read or its bytes do not parse as JSON.
std::optional<Json> read_token_file() {
  auto bytes = read_file(profile().epic_token_file);
  return bytes ? json_parse(*bytes) : std::nullopt;
}

// A member as non-empty text, else "".
std::string text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

// Trims blanks first, then strips every leading and trailing double quote. For example, " \"\"
// \"\" " trims to "\"\" \"\"", and the first and last non-quote are the same blank, giving " ".
std::string clean_code(const std::optional<std::string>& auth_code) {
  std::string code = trim_white_space(auth_code.value_or(""));
  size_t first = code.find_first_not_of('"');
  // The code consists only of quotes, or is empty after trimming.
  if (first == std::string::npos) return {};
  size_t last = code.find_last_not_of('"');
  return code.substr(first, last - first + 1);
}

// Callers must keep pos + count within the text; parse_stamp checks the length first.
bool digits(std::string_view text, size_t pos, size_t count) {
  for (size_t i = pos; i < pos + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Assumes every character has already passed digits(), so no sign or overflow handling is needed.
int number(std::string_view text, size_t pos, size_t count) {
  int n = 0;
  for (size_t i = pos; i < pos + count; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// The UTC instant of "YYYY-MM-DDTHH:MM:SS", nullopt when it is not that. Kept
// in whole seconds: the clock's nanoseconds cannot hold years like 1049 or 9999.
std::optional<std::chrono::sys_seconds> parse_stamp(std::string_view s) {
  using namespace std::chrono;
  // The separators must sit at fixed positions, so "2026-12-15 10:30:00" (blank instead of 'T')
  // and "2026-12-15T10:30" (too short) are both refused.
  if (s.size() != STAMP_LENGTH || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':')
    return std::nullopt;
  if (!digits(s, 0, 4) || !digits(s, 5, 2) || !digits(s, 8, 2) || !digits(s, 11, 2) ||
      !digits(s, 14, 2) || !digits(s, 17, 2))
    return std::nullopt;
  year_month_day date{year(number(s, 0, 4)), month(number(s, 5, 2)), day(number(s, 8, 2))};
  int h = number(s, 11, 2), m = number(s, 14, 2), sec = number(s, 17, 2);
  // date.ok() rejects days such as 2026-02-30 and months such as 13; seconds up to 61 are allowed.
  if (!date.ok() || h > 23 || m > 59 || sec > 61) return std::nullopt;
  // Adds the time of day to midnight of the date, with everything in whole seconds.
  return sys_days(date) + hours(h) + minutes(m) + seconds(sec);
}

}  // namespace

bool _epic_token_fresh(const Json& expires_at, std::chrono::system_clock::time_point now) {
  std::string text = expires_at.is_string() ? expires_at.get<std::string>() : "";
  // Non-text values become "" and fail the length check. Cutting to 19 characters means
  // "2026-12-15T10:05:00.999Z" counts as 10:05:00, which is not fresh when now is 10:00:00.
  auto instant = parse_stamp(std::string_view(text).substr(0, STAMP_LENGTH));
  // now is floored to whole seconds so both sides have the same precision; equality with now plus
  // the margin counts as stale.
  return instant && *instant > std::chrono::floor<std::chrono::seconds>(now + EPIC_TOKEN_MARGIN);
}

void _epic_save_token(const Json& data) {
  // Every key is written, with null for members the answer lacks, so an older displayName never
  // survives a renewal that omits it.
  Json file = Json::object();
  for (const char* key : TOKEN_KEYS) {
    auto it = data.is_object() ? data.find(key) : data.end();
    file[key] = data.is_object() && it != data.end() ? *it : Json(nullptr);
  }
  // The whole file is replaced with the new line and written readable by the owner only.
  replace_file(profile().epic_token_file, json_line(file), /*owner_only=*/true);
}

std::string epic_connect(const std::optional<std::string>& auth_code) {
  std::string code = clean_code(auth_code);
  // Blanks between the quotes belong to the code, but blanks alone are none.
  if (trim_white_space(code).empty()) throw EpicError(MSG_EMPTY_CODE);
  // If the post throws EpicError, nothing has been written yet, so an existing token file stays
  // untouched.
  Json answer = _epic_post_token({{"grant_type", "authorization_code"}, {"code", code}});
  _epic_save_token(answer);
  std::string name = text_of(answer, "displayName");
  // The shown name falls back to the default, but the file still holds null, so epic_account
  // reports no link.
  return name.empty() ? DEFAULT_ACCOUNT_NAME : name;
}

std::optional<std::string> epic_account() {
  auto data = read_token_file();
  // A missing, unparsable or non-object file, or one without a text displayName, means no link. An
  // empty text is still returned as "".
  if (!data || !data->is_object()) return std::nullopt;
  auto it = data->find("displayName");
  if (it == data->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void epic_disconnect() {
  std::error_code ec;
  // remove returns false without an error when there is no file, so only an actual removal or a
  // real failure is logged.
  bool removed = std::filesystem::remove(profile().epic_token_file, ec);
  if (ec)
    log(LOG_NOT_REMOVED + ec.message());
  else if (removed)
    log(LOG_REMOVED);
}

std::string _epic_access_token() {
  // Held across the read, the network renewal and the save, so a second caller waits and then
  // finds the renewed, fresh token.
  std::lock_guard lock(renewal_mutex);
  auto data = read_token_file();
  if (!data) throw EpicError(MSG_NOT_LINKED);
  // A file that parses but is not an object is treated as empty, so it falls through to the
  // missing refresh token and removes the link.
  Json stored = data->is_object() ? *data : Json::object();
  std::string access = text_of(stored, "access_token");
  Json expires = stored.contains("expires_at") ? stored["expires_at"] : Json(nullptr);
  if (!access.empty() && _epic_token_fresh(expires, std::chrono::system_clock::now())) return access;

  std::string refresh = text_of(stored, "refresh_token");
  // Without a refresh token, no renewal is possible, so the link is dropped.
  if (refresh.empty()) {
    epic_disconnect();
    throw EpicError(MSG_EXPIRED);
  }
  Json answer;
  try {
    answer = _epic_post_token({{"grant_type", "refresh_token"}, {"refresh_token", refresh}});
  } catch (const EpicError&) {
    epic_disconnect();
    throw EpicError(MSG_REFUSED);
  }
  std::string renewed = text_of(answer, "access_token");
  // The file is left as it was, since nothing usable came back.
  if (renewed.empty()) throw EpicError(MSG_UNEXPECTED);
  // Saves the renewal answer as a whole. A missing displayName becomes null here, and the link
  // then reads as absent.
  _epic_save_token(answer);
  return renewed;
}

}  // namespace taldrin
