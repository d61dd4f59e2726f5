// The headless tracker from start to end against the local Taldrin server and
// the fake Epic service: start-up sign-in, Epic upload, installed games,
// presence, the stored session on the next start, and Ctrl+C.
#include <gtest/gtest.h>

#include <fstream>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "epic/epic_token.h"
#include "profile/profile_dir.h"
#include "local_server.h"
#include "support/epic_env.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::PLAYER;
const char* const PASSWORD = "Pw-sehr-geheim-42";

// A copy of the tracker program with an epic.json beside it that points at
// the fake Epic service.
fs::path tracker_copy(const fs::path& folder, const EpicSettings& epic) {
  fs::create_directories(folder);
  const fs::path exe = folder / testing::tracker_program().filename();
  fs::copy_file(testing::tracker_program(), exe, fs::copy_options::overwrite_existing);
  Json settings = {{"client_id", epic.client_id}, {"client_secret", epic.client_secret},
                   {"web_base", epic.web_base}, {"account_base", epic.account_base},
                   {"launcher_base", epic.launcher_base}, {"catalog_base", epic.catalog_base}};
  testing::write_bytes(folder / "epic.json", json_line(settings));
  return exe;
}

// Lines of the log text without their time stamps, in order.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 21) out.push_back(line.substr(21));
    start = end + 1;
  }
  return out;
}

// True when lines beginning with `wanted` stand in this order among `lines`
// (others may stand between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t i = 0;
  for (const auto& line : lines)
    if (i < wanted.size() && line.rfind(wanted[i], 0) == 0) ++i;
  return i == wanted.size();
}

class HeadlessEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    TALDRIN_NEEDS_REAL_FIXTURES();
    server.add_player(PLAYER, "Anna", {});
    std::vector<ServerGame> library;
    for (std::string title : {"Hades", "Celeste", "Darkest Dungeon"}) library.push_back({title, normalize(title)});
    server.set_library(PLAYER, library);
    server.add_user("anna", PASSWORD, PLAYER);
    // The launcher's catalogue cache gives the estimate while no account is linked.
    const fs::path catalog = programdata.path() / "Epic" / "EpicGamesLauncher" / "Data" / "Catalog";
    fs::create_directories(catalog);
    fs::copy_file(testing::real_fixtures_dir() / "epic" / "catcache.derived-from-rai-pal.bin",
                  catalog / "catcache.bin");
    exe = tracker_copy(program_dir.path(), epic.settings());
  }

  testing::TrackerProcess start(const std::vector<std::string>& args) {
    return testing::TrackerProcess(appdata.path(), args, {{"PROGRAMDATA", path_to_utf8(programdata.path())}},
                                   exe);
  }

  void expect_no_secrets(const testing::TrackerProcess& tracker) {
    for (const std::string& text : {tracker.log_text(), tracker.console_text()}) {
      for (const std::string secret : {std::string(PASSWORD), std::string(testing::FAKE_CLIENT_SECRET),
                                       std::string("fake-code-1")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
      EXPECT_EQ(text.find("access_token"), std::string::npos);
      EXPECT_EQ(text.find("refresh_token"), std::string::npos);
    }
  }

  testing::ScopedProfile own_profile;  // the test program's own files
  LocalTaldrinServer server;
  testing::ScopedEpicFake epic;
  TempDir appdata, programdata, program_dir;
  fs::path exe;
};

TEST_F(HeadlessEndToEnd, SignsInUploadsReportsAndKeepsTheSession) {
  const std::string url = server.url();
  {
    auto tracker = start({"--daemon", "--no-update", "--server", url + "//", "--user", "anna",
                          "--password", PASSWORD});
    ASSERT_TRUE(tracker.wait_for_log("angemeldet als anna")) << tracker.log_text();
    ASSERT_TRUE(testing::wait_until(
        [&] { return server.requests_to("/api/players/7/presence").size() >= 2; },
        std::chrono::seconds(60)));
    EXPECT_EQ(tracker.interrupt_and_wait(), 0);

    const auto lines = messages(tracker.log_text());
    EXPECT_TRUE(in_order(lines, {
        "Server " + url + " \xE2\x80\x94 pr\xC3\xBC" "fe die gespeicherte Sitzung",
        "Sitzung gilt f\xC3\xBCr anna \xE2\x80\x94 lade die Bibliothek",
        "gleiche die Epic-Bibliothek ab \xE2\x80\x94 das dauert einen Moment",
        // The server adds the uploaded Epic titles to the library.
        "angemeldet als anna, ",
    })) << tracker.log_text();
    const Json config = *json_parse(testing::read_bytes(appdata.path() / "Taldrin" / "config.json"));
    EXPECT_EQ(config["server"], url);
    EXPECT_EQ(config["username"], "anna");

    const Json data = server.player_data(PLAYER);
    ASSERT_EQ(data["epic"].size(), 1u);
    EXPECT_EQ(data["epic"][0]["exact"], false);
    EXPECT_FALSE(data["epic"][0]["titles"].empty());
    EXPECT_FALSE(server.requests_to("/api/players/7/installed").empty());
    EXPECT_EQ(server.requests_to("/api/auth/login").size(), 1u);
    expect_no_secrets(tracker);
  }

  // Link the Epic account as the page would, then start again without credentials.
  {
    testing::ScopedEnv profile_env("APPDATA", path_to_utf8(appdata.path()));
    init_profile();
    epic.fake().accept_code("fake-code-1");
    epic.fake().add_game("ns-hades", "id-hades", "Hades");
    EXPECT_EQ(epic_connect("fake-code-1"), "Spieler");
  }
  init_profile();
  server.clear_requests();
  fs::remove_all(appdata.path() / "Taldrin" / "logs");
  {
    auto tracker = start({"--daemon", "--no-update"});
    ASSERT_TRUE(tracker.wait_for_log("angemeldet als anna")) << tracker.log_text();
    EXPECT_EQ(tracker.interrupt_and_wait(), 0);
    EXPECT_TRUE(server.requests_to("/api/auth/login").empty());
    const Json epic_uploads = server.player_data(PLAYER)["epic"];
    ASSERT_EQ(epic_uploads.size(), 2u);
    EXPECT_EQ(epic_uploads[1]["exact"], true);
    EXPECT_EQ(json_line(epic_uploads[1]["titles"]), "[\"Hades\"]");
    expect_no_secrets(tracker);
  }
}

}  // namespace
}  // namespace taldrin
