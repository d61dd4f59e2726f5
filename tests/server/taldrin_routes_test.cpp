// Every route of the server client against the local Taldrin server: what
// goes over the wire and what the caller gets back.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "server/multipart.h"
#include "support/local_taldrin.h"
#include "support/wine.h"

namespace taldrin {
namespace {

class TaldrinRoutes : public ::testing::Test {
 protected:
  testing::LocalTaldrin local;
  LocalTaldrinServer& server = local.server();

  // Returns the last recorded request to the path. If there is none, it records a test failure and
  // returns an empty RecordedRequest, so the caller's field checks fail instead of reading past an
  // empty vector.
  RecordedRequest last_request_to(const std::string& path) {
    auto requests = server.requests_to(path);
    EXPECT_FALSE(requests.empty()) << path;
    return requests.empty() ? RecordedRequest{} : requests.back();
  }
};

TEST_F(TaldrinRoutes, LoginSendsCredentialsAndStoresTheSessionOwnerOnly) {
  auto client = local.client();
  Json user = client->login("demo", "demo");
  EXPECT_EQ(user["username"], "demo");
  RecordedRequest r = last_request_to("/api/auth/login");
  EXPECT_EQ(r.method, "POST");
  // The body must match byte for byte, including the ", " and ": " separators and the order of the
  // fields.
  EXPECT_EQ(r.body, R"({"username": "demo", "password": "demo"})");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  ASSERT_TRUE(std::filesystem::exists(local.session_file()));
  // The owner-only permission check is skipped under Wine. Every other check still runs.
  if (!testing::running_under_wine()) EXPECT_TRUE(is_owner_only(local.session_file()));
  std::string file = testing::read_bytes(local.session_file());
  // The file must start with the "#LWP-Cookies-2.0" header line, followed directly by the session
  // cookie line. The "discard" attribute marks it as a cookie without expiry.
  EXPECT_EQ(file.rfind("#LWP-Cookies-2.0\nSet-Cookie3: taldrin_session=", 0), 0u) << file;
  EXPECT_NE(file.find("; discard; "), std::string::npos) << file;
}

TEST_F(TaldrinRoutes, RefusedLoginGivesTheServersMessageAndWritesNoFile) {
  auto client = local.client();
  try {
    client->login("J\xC3\xBCrgen", "pa\"ss");
    FAIL() << "login accepted";
  } catch (const TaldrinError& e) {
    EXPECT_STREQ(e.what(), "Benutzername oder Passwort falsch.");
  }
  EXPECT_EQ(last_request_to("/api/auth/login").body,
            R"({"username": "J\u00fcrgen", "password": "pa\"ss"})");
  // A refused login leaves no session file behind.
  EXPECT_FALSE(std::filesystem::exists(local.session_file()));
}

// The sign-in survives a restart: a new client sends the stored cookie.
TEST_F(TaldrinRoutes, CurrentUserAfterRestartSendsTheCookieWrittenAtLogin) {
  std::string set_cookie;
  {
    auto first = local.client();
    first->login("demo", "demo");
    set_cookie = first->jar.header_for(*parse_url(server.url() + "/"));
  }
  ASSERT_EQ(set_cookie.rfind("taldrin_session=", 0), 0u);
  auto second = local.client();
  Json user = second->current_user();
  ASSERT_TRUE(user.is_object());
  EXPECT_EQ(user["username"], "demo");
  RecordedRequest r = last_request_to("/api/auth/me");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.header("Cookie"), set_cookie);
}

TEST_F(TaldrinRoutes, CurrentUserIsNullWithoutSessionOrServer) {
  // current_user returns null instead of throwing in three cases: a 401 without a session, a 200
  // without a "user" member, and a server that cannot be reached.
  EXPECT_TRUE(local.client()->current_user().is_null());  // 401
  server.force("/api/auth/me", 200, R"({"other": 1})");
  EXPECT_TRUE(local.client()->current_user().is_null());  // no "user" member
  std::string address = server.url();
  server.stop();
  EXPECT_TRUE(Taldrin(address, testing::TEST_WAIT_LIMIT).current_user().is_null());
}

TEST_F(TaldrinRoutes, IgnoredTakesOnlyNonEmptyNorms) {
  // Entries whose norm is empty, null or missing are dropped. Only "a" and "b" remain.
  server.set_ignored(Json::parse(R"([{"norm": "a"}, {"norm": ""}, {"title": "x"}, {"norm": null},
                                     {"norm": "b", "title": "B"}])"));
  EXPECT_EQ(local.client()->ignored(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(last_request_to("/api/ignored").method, "GET");
}

TEST_F(TaldrinRoutes, LibraryGivesPlayerAndNormsKeepingAnEmptyOne) {
  // Unlike ignored(), the library keeps an empty norm as its own entry.
  server.set_library(1, {{"Hades", "hades"}, {"???", ""}, {"Celeste", "celeste"}});
  auto client = local.client();
  client->login("demo", "demo");
  ServerLibrary library = client->library();
  EXPECT_EQ(library.player_id, 1);
  EXPECT_EQ(library.games, (std::set<std::string>{"hades", "", "celeste"}));

  auto guest = local.client();
  guest->login("gast", "demo");
  ServerLibrary none = guest->library();
  // The "gast" account has no player, so player_id is empty and no games are returned.
  EXPECT_FALSE(none.player_id);
  EXPECT_TRUE(none.games.empty());
}

TEST_F(TaldrinRoutes, DeliveriesSendTheirJsonBodies) {
  auto client = local.client();
  client->login("demo", "demo");
  Json sessions = Json::parse(R"([{"title": "Hades", "store": "steam", "started_at": "2024-03-09T18:04:11",
                                   "ended_at": "2024-03-09T19:04:11", "seconds": 3600}])");
  // The server answers with the number of sessions it received, here 1.
  EXPECT_EQ(client->send(1, sessions)["received"], 1);
  RecordedRequest r = last_request_to("/api/players/1/sessions");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // The serialized body keeps the fields in the order the Json was built.
  EXPECT_EQ(r.body, R"([{"title": "Hades", "store": "steam", "started_at": "2024-03-09T18:04:11", )"
                    R"("ended_at": "2024-03-09T19:04:11", "seconds": 3600}])");

  Json games = Json::parse(R"([{"title": "Pok\u00e9 Quest", "store": "epic"}, {"title": "Hades", "store": "steam"}])");
  EXPECT_EQ(client->report_installed(1, games)["installed"], 2);
  r = last_request_to("/api/players/1/installed");
  // The installed list goes out as a PUT, while sessions and login use POST.
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.body, R"([{"title": "Pok\u00e9 Quest", "store": "epic"}, {"title": "Hades", "store": "steam"}])");

  // An empty list is still sent, wrapped as {"playing": []}. Together with the next call, the
  // server stores two presence entries.
  client->presence(1, Json::array());
  EXPECT_EQ(last_request_to("/api/players/1/presence").body, R"({"playing": []})");
  client->presence(1, Json::parse(R"([{"title": "Hades", "store": "steam"}])"));
  EXPECT_EQ(last_request_to("/api/players/1/presence").body,
            R"({"playing": [{"title": "Hades", "store": "steam"}]})");
  EXPECT_EQ(server.player_data(1)["presence"].size(), 2u);
}

TEST_F(TaldrinRoutes, EpicUploadSendsTheFormWithFreshBoundaries) {
  auto client = local.client();
  client->login("demo", "demo");
  const std::vector<std::string> titles = {"Alan Wake", "Pok\xC3\xA9mon"};
  // Passing true sends exact=1. The default used in the next call sends exact=0.
  Json answer = client->upload_epic(1, titles, true);
  EXPECT_EQ(answer["imported"], 2);
  client->upload_epic(1, {"Control"});
  auto uploads = server.requests();
  // Only requests whose path ends in "/epic" are kept, which drops the login and library requests.
  std::erase_if(uploads, [](const RecordedRequest& r) { return !r.path.ends_with("/epic"); });
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].target, "/api/players/1/epic?exact=1");
  EXPECT_EQ(uploads[1].target, "/api/players/1/epic?exact=0");
  std::string boundaries[2];
  for (int i = 0; i < 2; ++i) {
    std::string type = uploads[i].header("Content-Type");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=----Taldrin", 0), 0u) << type;
    // The boundary is the text after the first '=' of the Content-Type. It must differ between the
    // two uploads.
    boundaries[i] = type.substr(type.find('=') + 1);
  }
  EXPECT_NE(boundaries[0], boundaries[1]);
  EXPECT_EQ(uploads[0].body, epic_upload_body(boundaries[0], titles));
  EXPECT_EQ(uploads[1].body, epic_upload_body(boundaries[1], {"Control"}));
  // After the upload the library lists "Control" under its lowercase norm "control".
  EXPECT_TRUE(client->library().games.count("control"));
}

}  // namespace
}  // namespace taldrin
