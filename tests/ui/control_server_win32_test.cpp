// The control server of the Windows build (Winsock under the hood), reached
// through WinHTTP as the window and the Epic sign-in process reach it: the
// page, the snapshot, a sign-in, the refusal of a foreign page's POST and of
// any request without the key, and the safety headers.
#include <gtest/gtest.h>

#include "common/json_form.h"
#include "platform/http.h"
#include "support/local_taldrin.h"
#include "tracker/tracker.h"
#include "ui/control_page.h"
#include "ui/control_server.h"

namespace taldrin {
namespace {

HttpResponse send(const std::string& method, const std::string& url, HttpHeaders headers = {},
                  std::optional<std::string> body = std::nullopt) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.wait_limit = testing::TEST_WAIT_LIMIT;
  return http_send(request);
}

TEST(ControlServerWindows, ServesThePageTheSnapshotAndTheSignIn) {
  testing::LocalTaldrin taldrin;
  taldrin.server().add_user("anna", "pw", 7);
  taldrin.server().add_player(7, "Anna", {"Hades"});
  TrackerSeams seams;
  seams.inventory = [] { return GameInventory(); };
  auto tracker = Tracker::unconfigured(seams);
  ControlServer server(*tracker);
  const std::string url = server.url();
  const std::pair<std::string, std::string> key{"X-Taldrin-Key", server.key()};

  const HttpResponse page = send("GET", url);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(page.header("Content-Security-Policy"), "frame-ancestors 'none'");
  EXPECT_EQ(page.body, control_page());

  EXPECT_EQ(send("GET", url + "state").status, 403);
  HttpResponse state = send("GET", url + "state", {key});
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(json_parse(state.body).value_or(Json())["needs_login"], true);

  const std::string body = json_line({{"server", taldrin.server().url()}, {"username", "anna"}, {"password", "pw"}});
  EXPECT_EQ(send("POST", url + "login", {{"Content-Type", "application/json"}}, body).status, 403);
  const HttpResponse login = send("POST", url + "login", {{"Content-Type", "application/json"}, key}, body);
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.body, R"({"ok": true})");
  state = send("GET", url + "state?t=1", {key});
  EXPECT_EQ(json_parse(state.body).value_or(Json())["needs_login"], false);

  const HttpResponse foreign = send("POST", url + "logout", {{"Origin", "http://evil.example"}, key});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(send("POST", url + "logout").status, 403);
  EXPECT_TRUE(tracker->ready());
  EXPECT_EQ(send("PUT", url, {key}).status, 501);
}

}  // namespace
}  // namespace taldrin
