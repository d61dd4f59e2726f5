/*
 * Drives sync_epic against a fake local server and a fake Epic service, with PROGRAMDATA pointed
 * at a temporary directory that holds launcher manifests. Each test sets up the disk, the token
 * file and any forced server answers, runs sync_epic, then checks the uploaded titles, the tracker
 * state and the log. Without a token the list comes from installed manifests and is marked
 * inexact; with an accepted token it comes from the account and is exact.
 */
#include "tracker/epic_refresh.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/text.h"
#include "profile/profile_dir.h"
#include "support/epic_env.h"
#include "support/test_env.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr const char* UPLOAD = "/api/players/7/epic";
constexpr const char* LIBRARY = "/api/me/library";
constexpr const char* SYNC_ACCESS = "acc-sync-91d0";

// Members are built in declaration order: the fixture and environment come before tracker_, which
// is created last, and fake_ needs epic_ to exist first.
class EpicSyncTest : public ::testing::Test {
 protected:
  EpicSyncTest() : fixture_({"Hades"}), programdata_("PROGRAMDATA", path_to_utf8(data_root_.path())) {}

  fs::path epic_data() const { return data_root_.path() / "Epic" / "EpicGamesLauncher" / "Data"; }
  void install_epic_game(const std::string& name) {
    // Each installed game is one .item manifest holding its display name and a false
    // incomplete-install flag.
    testing::write_bytes(epic_data() / "Manifests" / (name + ".item"),
                         json_line({{"DisplayName", name}, {"bIsIncompleteInstall", false}}));
  }
  void link() {
    // The fake accepts only this access token, and the token file's expiry lies far ahead, so the
    // sync can use the account as written.
    fake_.accept_access_token(SYNC_ACCESS);
    testing::write_bytes(profile().epic_token_file,
                         json_line({{"access_token", SYNC_ACCESS}, {"refresh_token", "r"},
                                    {"expires_at", "2099-01-01T00:00:00Z"}, {"displayName", "Anna"}}));
  }
  Json uploads() { return fixture_.server.player_data(testing::PLAYER)["epic"]; }
  TrackerState state() { return tracker_->with_state([](TrackerState& s) { return s; }); }

  testing::TrackerFixture fixture_;
  testing::TempDir data_root_;
  testing::ScopedEnv programdata_;
  testing::ScopedEpicFake epic_;
  fake::EpicFake& fake_ = epic_.fake();
  std::unique_ptr<Tracker> tracker_ = fixture_.ready_tracker();
};

TEST_F(EpicSyncTest, WithoutPlayerNothingHappens) {
  install_epic_game("Control");
  // Both 0 and an empty player id must stop the sync before any request or log line.
  tracker_->with_state([](TrackerState& s) { s.player_id = 0; });
  sync_epic(*tracker_);
  tracker_->with_state([](TrackerState& s) { s.player_id.reset(); });
  sync_epic(*tracker_);
  EXPECT_TRUE(fixture_.server.requests().empty());
  EXPECT_EQ(testing::whole_log(), "");
}

TEST_F(EpicSyncTest, EstimateIsUploadedAndTheLibraryReloaded) {
  install_epic_game("Control");
  install_epic_game("Alan Wake 2");
  tracker_->with_state([](TrackerState& s) { s.epic_error = "alt"; });
  sync_epic(*tracker_);
  ASSERT_EQ(uploads().size(), 1u);
  // Titles are sent sorted, and exact is false because they come from the manifests.
  EXPECT_EQ(uploads()[0], Json({{"exact", false}, {"titles", {"Alan Wake 2", "Control"}}}));
  auto s = state();
  EXPECT_EQ(s.epic_synced, 2);
  EXPECT_EQ(s.epic_exact, false);
  EXPECT_EQ(s.epic_error, "alt");  // an estimate leaves it alone
  EXPECT_TRUE(s.library.count("control"));
  EXPECT_NE(testing::whole_log().find("Epic abgeglichen: 2 Titel (geschätzt aus dem Katalog-Cache)"),
            std::string::npos);
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(EpicSyncTest, LinkedAccountGivesTheExactList) {
  link();
  install_epic_game("Only Installed");  // not used while linked
  fake_.add_game("ns1", "id1", "Fortnite");
  fake_.add_game("ns2", "id2", "Death Stranding");
  tracker_->with_state([](TrackerState& s) { s.epic_error = "Epic antwortete mit HTTP 500"; });
  fake_.add_game("ns2", "id3", "\xE2\x84\xA2");  // "™": the server imports no such title
  sync_epic(*tracker_);
  EXPECT_EQ(uploads()[0],
            Json({{"exact", true}, {"titles", {"Death Stranding", "Fortnite", "\xE2\x84\xA2"}}}));
  auto s = state();
  EXPECT_EQ(s.epic_error, "");
  EXPECT_EQ(s.epic_exact, true);
  EXPECT_EQ(s.epic_synced, 2);  // the server's count, not the three sent
  EXPECT_NE(testing::whole_log().find("Epic abgeglichen: 2 Titel (exakt über das Konto)"), std::string::npos);
  EXPECT_TRUE(s.library.count("death stranding"));
  EXPECT_EQ(fixture_.server.requests_to(LIBRARY).size(), 1u);
}

TEST_F(EpicSyncTest, FailedExactReadUploadsNothing) {
  link();
  install_epic_game("Control");
  // An empty asset object makes the account read fail; the message lands in epic_error and neither
  // upload nor library reload happens.
  fake_.set_assets(Json::object());
  sync_epic(*tracker_);
  EXPECT_TRUE(fixture_.server.requests().empty());
  EXPECT_EQ(state().epic_error, "Unerwartete Antwort von Epic.");
  EXPECT_EQ(state().epic_exact, std::nullopt);
  EXPECT_NE(testing::whole_log().find(
                "Epic-Konto nicht abrufbar (Unerwartete Antwort von Epic.) — Abgleich übersprungen, "
                "die vorhandene Liste bleibt unangetastet"),
            std::string::npos);
}

TEST_F(EpicSyncTest, OddTokenFileEndsAsAnExpiredLink) {
  testing::write_bytes(profile().epic_token_file,
                       R"({"displayName": "Anna", "access_token": {}, "refresh_token": [1], "expires_at": 5})");
  sync_epic(*tracker_);
  EXPECT_EQ(state().epic_error, "Die Epic-Verknüpfung ist abgelaufen — bitte neu verbinden.");
  EXPECT_FALSE(fs::exists(profile().epic_token_file));
  EXPECT_TRUE(fixture_.server.requests().empty());
}

TEST_F(EpicSyncTest, EmptyListsAreNotUploaded) {
  // Not linked and nothing on the disk; then linked with an empty account
  // after an earlier failure, which clears that failure.
  sync_epic(*tracker_);
  link();
  tracker_->with_state([](TrackerState& s) { s.epic_error = "alt"; });
  sync_epic(*tracker_);
  EXPECT_TRUE(fixture_.server.requests().empty());
  EXPECT_EQ(state().epic_error, "");
  EXPECT_EQ(state().epic_exact, std::nullopt);
  std::string log = testing::whole_log();
  auto first = log.find("keine Epic-Bibliothek gefunden — übersprungen");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("keine Epic-Bibliothek gefunden — übersprungen", first + 1), std::string::npos);
}

TEST_F(EpicSyncTest, UploadAnswerWithoutACountCountsTheTitlesSent) {
  install_epic_game("Control");
  // Bodies without a usable integer count: empty, an empty object, an array, and a string value;
  // each must fall back to the one title sent.
  const char* answers[] = {"", "{}", "[1, 2]", R"({"imported": "viele"})"};
  for (const char* body : answers) {
    // Resetting epic_synced each round keeps a value left from the previous body from passing the
    // check.
    tracker_->with_state([](TrackerState& s) { s.epic_synced.reset(); });
    fixture_.server.force(UPLOAD, 200, body, "application/json", 1);
    sync_epic(*tracker_);
    EXPECT_EQ(state().epic_synced, 1) << body;
  }
}

TEST_F(EpicSyncTest, ServerFailuresAreStoredAndLogged) {
  install_epic_game("Control");
  // epic_exact starts as true so the test can see that a failed upload leaves it untouched.
  tracker_->with_state([](TrackerState& s) { s.epic_exact = true; });
  fixture_.server.force(UPLOAD, 500, R"({"detail": "kaputt"})", "application/json", 1);
  sync_epic(*tracker_);
  auto s = state();
  ASSERT_FALSE(s.last_error.empty());
  EXPECT_EQ(s.epic_exact, true);  // unchanged by the failed upload
  EXPECT_FALSE(s.epic_synced);
  EXPECT_NE(testing::whole_log().find("Epic-Abgleich fehlgeschlagen: " + s.last_error), std::string::npos);

  // The upload goes through, the reload of the library does not.
  tracker_->with_state([](TrackerState& st) { st.last_error.clear(); });
  // Second round: only the library reload fails, so the upload's count and exact flag are stored
  // while last_error is set.
  fixture_.server.force(LIBRARY, 500, R"({"detail": "kaputt"})", "application/json", 1);
  sync_epic(*tracker_);
  s = state();
  EXPECT_EQ(s.epic_exact, false);
  EXPECT_EQ(s.epic_synced, 1);
  EXPECT_FALSE(s.last_error.empty());
  EXPECT_NE(testing::whole_log().find("Epic abgeglichen: 1 Titel"), std::string::npos);
}

// A sign-out while the upload is under way: the old client's answers must
// not make the signed-out tracker ready again for nobody.
TEST_F(EpicSyncTest, SignOutDuringTheUploadStoresNothing) {
  install_epic_game("Control");
  // The upload is held for 1.5 s, and the loop waits up to about ten seconds for the request to
  // arrive, so sign_out runs while the sync is still waiting for the answer.
  fixture_.server.delay(UPLOAD, std::chrono::milliseconds(1500));
  std::thread sync([&] { sync_epic(*tracker_); });
  for (int i = 0; i < 1000 && fixture_.server.requests_to(UPLOAD).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tracker_->sign_out();
  sync.join();
  auto s = state();
  // The client changed during the sync, so with_state_for stores nothing and player, library and
  // count stay cleared.
  EXPECT_FALSE(s.player_id);
  EXPECT_TRUE(s.library.empty());
  EXPECT_FALSE(s.epic_synced);
  EXPECT_FALSE(tracker_->ready());
}

}  // namespace
}  // namespace taldrin
