// How failed requests reach the caller: the server's "detail", "HTTP {code}",
// "Server nicht erreichbar: ..." and answers of an unexpected shape.
#include <gtest/gtest.h>

#include "support/local_taldrin.h"

namespace taldrin {
namespace {

// Runs the call and returns the text of the TaldrinError it throws. If the call returns normally
// it gives "(kein Fehler)", so that case can never equal an expected message. Other exception
// types are not caught here and fail the test.
std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const TaldrinError& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

class TaldrinErrors : public ::testing::Test {
 protected:
  testing::LocalTaldrin local;
  // The server is a reference into local, so local must stay declared above it and be constructed
  // first.
  LocalTaldrinServer& server = local.server();
};

TEST_F(TaldrinErrors, ErrorAnswersBecomeDetailOrStatus) {
  struct Case {
    int status;
    const char* body;
    const char* type;
    const char* message;
  };
  // A non-empty JSON "detail" is passed through as the message. HTML, an empty body and an empty
  // detail fall back to "HTTP <code>", and a 304 counts as an error as well.
  const Case cases[] = {
      {403, R"({"detail": "Kein Zugriff auf diesen Spieler."})", "application/json", "Kein Zugriff auf diesen Spieler."},
      {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", "HTTP 502"},
      {500, "", "text/plain", "HTTP 500"},
      {404, R"({"detail": ""})", "application/json", "HTTP 404"},
      {304, "", "text/plain", "HTTP 304"},
  };
  // One client serves every case, so each case also runs on a client that has just seen an error.
  auto client = local.client();
  for (const auto& c : cases) {
    server.force("/api/ignored", c.status, c.body, c.type);
    EXPECT_EQ(message_of([&] { client->ignored(); }), c.message) << c.status;
  }
}

TEST_F(TaldrinErrors, NoContentAndEmptyBodiesGiveAnEmptyObject) {
  auto client = local.client();
  // A 204, and a 200 or 201 with an empty body, all yield an empty JSON object instead of an
  // error.
  for (int status : {204, 200, 201}) {
    server.force("/api/players/1/installed", status, "", "application/json");
    EXPECT_EQ(client->report_installed(1, Json::array()), Json::object()) << status;
  }
}

TEST_F(TaldrinErrors, AnswersOfAnUnexpectedShapeAreTaldrinErrors) {
  const std::string unexpected = "Unerwartete Antwort vom Server.";
  struct Case {
    const char* path;
    const char* body;
    std::function<void(Taldrin&)> call;
  };
  // The shapes tested are a login answer without the expected fields, one that is not JSON, an
  // ignored answer that is an object or a list of strings, and a library that is an array, has
  // games as an object, has games without "norm", or has a player_id that is a string.
  const Case cases[] = {
      {"/api/auth/login", R"({"ok": true})", [](Taldrin& c) { c.login("demo", "demo"); }},
      {"/api/auth/login", "<html>", [](Taldrin& c) { c.login("demo", "demo"); }},
      {"/api/ignored", R"({"norm": "x"})", [](Taldrin& c) { c.ignored(); }},
      {"/api/ignored", R"(["x"])", [](Taldrin& c) { c.ignored(); }},
      {"/api/me/library", "[]", [](Taldrin& c) { c.library(); }},
      {"/api/me/library", R"({"player_id": 1, "games": {"norm": "x"}})", [](Taldrin& c) { c.library(); }},
      {"/api/me/library", R"({"player_id": 1, "games": [{"title": "x"}]})", [](Taldrin& c) { c.library(); }},
      {"/api/me/library", R"({"player_id": "eins", "games": []})", [](Taldrin& c) { c.library(); }},
  };
  for (const auto& c : cases) {
    server.force(c.path, 200, c.body);
    auto client = local.client();
    EXPECT_EQ(message_of([&] { c.call(*client); }), unexpected) << c.path << " " << c.body;
  }
  // None of the malformed login answers produced a session file.
  EXPECT_FALSE(std::filesystem::exists(local.session_file()));
}

TEST_F(TaldrinErrors, RefusedConnectionIsReported) {
  // The address is taken before the stop, so the client points at a port where nothing listens.
  std::string address = server.url();
  server.stop();  // nothing listens on the port any more
  Taldrin client(address, testing::TEST_WAIT_LIMIT);
  EXPECT_EQ(message_of([&] { client.library(); }), "Server nicht erreichbar: Verbindung abgelehnt");
}

// The server accepts but never answers within the (shortened) wait limit.
TEST_F(TaldrinErrors, SilentServerRunsIntoTheWaitLimit) {
  // The 60 s delay on every path ("*") is far beyond the 500 ms limit below, so the timeout is
  // reached first.
  server.delay("*", std::chrono::seconds(60));
  auto client = local.client(std::chrono::milliseconds(500));
  EXPECT_EQ(message_of([&] { client->presence(1, Json::array()); }),
            "Server nicht erreichbar: Zeitüberschreitung");
}

TEST_F(TaldrinErrors, CookiesOfErrorAnswersAreKept) {
  server.add_cookie("trace=7; Path=/");
  server.force("/api/ignored", 503, "<html>busy</html>", "text/html");
  auto client = local.client();
  EXPECT_EQ(message_of([&] { client->ignored(); }), "HTTP 503");
  // The cookie set on the 503 answer is still stored. Because its Path is "/", any path under the
  // server yields it.
  EXPECT_EQ(client->jar.header_for(*parse_url(server.url() + "/api/x")), "trace=7");
}

}  // namespace
}  // namespace taldrin
