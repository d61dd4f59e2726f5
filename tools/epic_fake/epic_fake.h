// A local stand-in for Epic's services, for tests and end-to-end runs: the
// token endpoint (authorisation-code and refresh grants), the owned items,
// the catalogue's bulk items and the web sign-in and redirect pages, all
// over plain HTTP on 127.0.0.1. Tests steer it in-process and read back the
// requests it received.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace taldrin::fake {

using FakeJson = nlohmann::ordered_json;

// One request as the fake received it.
struct FakeRequest {
  std::string method;
  std::string target;         // path and query
  std::string authorization;  // the Authorization header, "" when absent
  std::string content_type;
  std::string cookie;
  std::string body;
  std::map<std::string, std::string> form;  // the decoded body fields
};

// A canned answer that replaces the normal one.
struct FakeAnswer {
  int status = 500;
  std::string body;
};

class EpicFake {
 public:
  // Listens on 127.0.0.1:port (0: any free port) at once.
  explicit EpicFake(const std::string& client_id, const std::string& client_secret,
                    unsigned short port = 0);
  ~EpicFake();
  EpicFake(const EpicFake&) = delete;
  EpicFake& operator=(const EpicFake&) = delete;

  unsigned short port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  // --- token endpoint
  // A code the authorisation-code grant accepts (once).
  void accept_code(const std::string& code);
  // The display name put into token answers; nullopt leaves the member out.
  void set_display_name(const std::optional<std::string>& name);
  // Lifetime of issued access tokens in seconds (may be negative).
  void set_token_lifetime(std::int64_t seconds);
  // Answers the next token request (of any grant) with this instead.
  void fail_next_token(const FakeAnswer& answer);
  // A refresh token the refresh grant accepts (as if issued earlier).
  void accept_refresh_token(const std::string& token);
  // An access token the reads accept (as if issued earlier).
  void accept_access_token(const std::string& token);

  // --- owned items and catalogue
  // Sets the answer of the owned-items read as it is sent.
  void set_assets(const FakeJson& assets);
  // An owned game: an owned item plus its catalogue item (category "games").
  void add_game(const std::string& ns, const std::string& id, const std::string& title);
  // A catalogue item as it is sent, under namespace and id.
  void add_catalog_item(const std::string& ns, const std::string& id, const FakeJson& item);
  // Answers catalogue reads of this namespace with this instead.
  void fail_namespace(const std::string& ns, const FakeAnswer& answer);

  // --- web sign-in
  // From now on the redirect page shows "authorizationCode": null (and
  // reloads itself each second) until sign_in() or a POST to /fake/sign-in.
  void require_sign_in();
  // The player has signed in: the redirect page shows a fresh code.
  void sign_in();

  // --- what happened
  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requests_to(const std::string& path_prefix) const;
  void clear_requests();

  // One request's answer (used by the connection loop).
  struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::string location;
  };
  Reply handle(const FakeRequest& request);

 private:
  Reply token(const FakeRequest& request);
  Reply assets(const FakeRequest& request);
  Reply catalog(const FakeRequest& request, const std::string& ns);
  Reply redirect_page();
  Reply login_page(const FakeRequest& request);
  Reply waiting_page();
  bool authorised(const FakeRequest& request) const;
  FakeJson issue_tokens();
  void serve();

  struct Server;
  std::string client_id_;
  std::string client_secret_;
  unsigned short port_ = 0;

  mutable std::mutex mutex_;
  std::set<std::string> codes_;
  std::set<std::string> refresh_tokens_;
  std::set<std::string> access_tokens_;
  std::optional<std::string> display_name_ = "Spieler";
  std::int64_t lifetime_ = 7200;
  std::optional<FakeAnswer> next_token_failure_;
  FakeJson assets_ = FakeJson::array();
  std::map<std::string, std::map<std::string, FakeJson>> catalog_;
  std::map<std::string, FakeAnswer> failing_namespaces_;
  std::vector<FakeRequest> requests_;
  std::uint64_t counter_ = 0;
  bool sign_in_pending_ = false;

  std::unique_ptr<Server> server_;
  std::thread thread_;
};

// "a=b&c=d" with "+" and %XX decoded.
std::map<std::string, std::string> decode_form(const std::string& text);
// Every value of `name` in the query of `target`, decoded, in order.
std::vector<std::string> query_values(const std::string& target, const std::string& name);

}  // namespace taldrin::fake
