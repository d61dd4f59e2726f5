/*
 * Tests _fetch_update_info and _apply_update against a LocalTaldrinServer that serves the manifest
 * at /static/tracker.json and the build at FILE_PATH. Each test arranges the server, the files and
 * the log, then checks the offer, the log text, the recorded requests, the pending notice and the
 * three files read by state(). The expectations take the installed VERSION to be 1.9.0.
 */
#include "update/self_update.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/version.h"
#include "local_server.h"
#include "platform/sha256.h"
#include "profile/log.h"
#include "profile/settings.h"
#include "support/epic_env.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;
using testing::write_bytes;

constexpr const char* FILE_PATH = "/static/TaldrinTracker-1.10.0.exe";
// The download's content; its digest in the manifest is what makes the default case succeed.
const std::string NEW_BUILD = "MZ new build 1.10.0";
// Put at .new.exe to see whether an update replaces or leaves such a leftover.
const std::string STALE = "stale download";

class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forced on so the update path runs in every build the tests are made for.
    setup.can_update = true;
    setup.exe = dir.path() / "TaldrinTracker.exe";
    setup.manifest_wait = 5s;
    setup.download_wait = 5s;
    files = swap_files_for(setup.exe);
    write_bytes(setup.exe, "running build");
    server.set_static_file(FILE_PATH, NEW_BUILD, "application/octet-stream");
    server.set_manifest(manifest(sha256_hex(NEW_BUILD)));
  }

  static Json manifest(const std::string& digest) {
    // Version 1.10.0 is newer than the installed 1.9.0, so this manifest gives an offer.
    return {{"version", "1.10.0"}, {"file", FILE_PATH}, {"sha256", digest}, {"notes", {"Schneller", "Kleiner"}}};
  }
  Json offer() { return _fetch_update_info(server.url(), setup); }

  // The three files as they are now.
  std::vector<std::string> state() {
    std::vector<std::string> out;
    // The order is exe, .new.exe, .old.exe, with "-" for a missing file: {"running build", "-",
    // "-"} means nothing was touched.
    for (const fs::path& p : {files.exe, files.new_exe, files.old_exe})
      out.push_back(fs::exists(p) ? read_bytes(p) : "-");
    return out;
  }

  testing::ScopedProfile profile;
  testing::TempDir dir;
  LocalTaldrinServer server;
  UpdateSetup setup;
  SwapFiles files;
};

TEST_F(SelfUpdateTest, DevelopmentRunAsksNothingAndLogsNothing) {
  setup.can_update = false;
  EXPECT_TRUE(offer().is_null());
  // The public entry point's own setup is checked only in a non-FROZEN build, where its can_update
  // is false.
  if (!FROZEN) {
    EXPECT_TRUE(fetch_update_info(server.url()).is_null());
  }
  EXPECT_TRUE(server.requests_to("/static/tracker.json").empty());
  EXPECT_EQ(testing::whole_log(), "");
}

TEST_F(SelfUpdateTest, OfferFromTheManifest) {
  const Json found = offer();
  EXPECT_EQ(json_line(found), json_line(Json{{"version", "1.10.0"}, {"file", FILE_PATH},
                                             {"sha256", sha256_hex(NEW_BUILD)},
                                             {"notes", {"Schneller", "Kleiner"}}, {"current", "1.9.0"}}));
  const auto requests = server.requests_to("/static/tracker.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // A trailing slash on the server's address leads to the same offer.
  EXPECT_EQ(_fetch_update_info(server.url() + "/", setup), found);
  // A manifest at the installed version gives no offer and, like a found offer, no log line.
  server.set_manifest({{"version", "1.9.0"}, {"file", FILE_PATH}});
  EXPECT_TRUE(offer().is_null());
  EXPECT_EQ(testing::whole_log(), "");
}

TEST_F(SelfUpdateTest, ManifestFailuresAreLoggedAndGiveNoOffer) {
  // Shorter than the 3 s delay of the third case, so that case ends in a timed-out wait.
  setup.manifest_wait = 300ms;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { server.force("/static/tracker.json", 404, "", "text/plain", 1); }, "HTTP 404"},
      {[&] { server.set_static_file("/static/tracker.json", "<html>", "text/html"); }, "Unerwartete Antwort vom Server."},
      {[&] { server.delay("/static/tracker.json", 3s); }, ""},
  };
  for (const auto& [arrange, reason] : cases) {
    clear_log();
    arrange();
    EXPECT_TRUE(offer().is_null());
    // The third case checks only the prefix, since the timeout's text comes from the HTTP layer.
    EXPECT_NE(testing::whole_log().find("Update-Prüfung nicht möglich: " + reason), std::string::npos) << testing::whole_log();
  }
}

TEST_F(SelfUpdateTest, NoConnection) {
  const std::string url = server.url();
  // The address stays but the server is gone, so a failed connection takes the same logged path.
  server.stop();
  EXPECT_TRUE(_fetch_update_info(url, setup).is_null());
  EXPECT_NE(testing::whole_log().find("Update-Prüfung nicht möglich: "), std::string::npos);
}

// Over plain http to another host the manifest is not even asked for (no
// traffic leaves this machine here), and the reason is logged once.
TEST_F(SelfUpdateTest, PlainHttpToAnotherHostIsNeverUsed) {
  EXPECT_TRUE(_fetch_update_info("http://taldrin.example", setup).is_null());
  EXPECT_TRUE(_fetch_update_info("http://taldrin.example", setup).is_null());
  const std::string log_text = testing::whole_log();
  const std::string line = "keine Update-Prüfung: http://taldrin.example ist unverschlüsselt";
  // Searching on from just after the first hit finds no second line from the second call.
  const auto first = log_text.find(line);
  ASSERT_NE(first, std::string::npos) << log_text;
  EXPECT_EQ(log_text.find(line, first + 1), std::string::npos) << log_text;

  // The offer comes from the local server; applying it against the plain-http address is refused
  // before any download.
  Json info = offer();
  EXPECT_FALSE(_apply_update("http://taldrin.example", info, setup));
  EXPECT_NE(testing::whole_log().find("Update fehlgeschlagen: Updates nur über https"), std::string::npos);
  EXPECT_EQ(state(), (std::vector<std::string>{"running build", "-", "-"}));
}

TEST_F(SelfUpdateTest, AppliesReplacesLeftoverAndStoresTheNotice) {
  // Leftovers from an earlier update: the running build replaces this .old.exe, and the stale
  // .new.exe does not survive.
  write_bytes(files.old_exe, "left from an earlier update");
  write_bytes(files.new_exe, STALE);
  const auto path = _apply_update(server.url(), offer(), setup);
  ASSERT_TRUE(path) << testing::whole_log();
  EXPECT_EQ(fs::path(*path), setup.exe);
  // After the swap: the new build is under the program's name, there is no .new.exe, and the
  // previous build is the .old.exe.
  EXPECT_EQ(state(), (std::vector<std::string>{NEW_BUILD, "-", "running build"}));
  EXPECT_EQ(json_line(load_config()["pending_notice"]),
            R"({"version": "1.10.0", "notes": ["Schneller", "Kleiner"], "from": "1.9.0"})");
  const std::string log_text = testing::whole_log();
  const auto loading = log_text.find("lade Fassung 1.10.0 herunter (installiert: 1.9.0)");
  ASSERT_NE(loading, std::string::npos) << log_text;
  // Searched from the download line on, so the restart line must come after it.
  EXPECT_NE(log_text.find("auf 1.10.0 aktualisiert — starte neu", loading), std::string::npos) << log_text;
  const auto downloads = server.requests_to(FILE_PATH);
  ASSERT_EQ(downloads.size(), 1u);
  // One download, sent without a Cookie header.
  for (const auto& [name, value] : downloads[0].headers) EXPECT_NE(name, "Cookie");
}

// Wrong, upper-case or missing digests: nothing is written, not even the
// stale .new.exe is touched.
TEST_F(SelfUpdateTest, DigestMismatchTouchesNoFile) {
  const std::string right = sha256_hex(NEW_BUILD);
  std::string upper = right;
  // The right digest in upper case, refused since the comparison is exact.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each case pairs the manifest's digest with the 12 characters the log shows of it. The empty
  // digest shows nothing before the ellipsis, and the received digest is always right's first 12.
  const std::pair<std::string, std::string> cases[] = {
      {sha256_hex("something else"), sha256_hex("something else").substr(0, 12)},
      {upper, upper.substr(0, 12)},
      {"", ""},
  };
  for (const auto& [digest, shown] : cases) {
    clear_log();
    // Written again each round, so the state check shows that refused downloads leave the leftover
    // untouched.
    write_bytes(files.new_exe, STALE);
    server.set_manifest(manifest(digest));
    EXPECT_FALSE(_apply_update(server.url(), offer(), setup)) << digest;
    EXPECT_NE(testing::whole_log().find("Prüfsumme passt nicht (erwartet " + shown + "…, erhalten " + right.substr(0, 12) +
                             "…) — verworfen"),
              std::string::npos)
        << testing::whole_log();
    EXPECT_EQ(state(), (std::vector<std::string>{"running build", STALE, "-"}));
  }
  EXPECT_FALSE(load_config().contains("pending_notice"));
}

TEST_F(SelfUpdateTest, DownloadFailuresLeaveTheExecutable) {
  setup.download_wait = 300ms;
  const Json info = offer();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { server.force(FILE_PATH, 404, R"({"detail": "Nicht gefunden"})", "application/json", 1); },
       "Update fehlgeschlagen: Nicht gefunden"},
      {[&] { server.force(FILE_PATH, 500, "", "text/plain", 1); }, "Update fehlgeschlagen: HTTP 500"},
      {[&] { server.delay(FILE_PATH, 3s); }, "Update fehlgeschlagen: "},
  };
  for (const auto& [arrange, line] : cases) {
    clear_log();
    arrange();
    EXPECT_FALSE(_apply_update(server.url(), info, setup));
    EXPECT_NE(testing::whole_log().find(line), std::string::npos) << testing::whole_log();
    // Each failure removes what was downloaded and leaves the running build in place.
    EXPECT_EQ(state(), (std::vector<std::string>{"running build", "-", "-"}));
  }
}

// The new build cannot take the program's name: the previous one goes back,
// the download is removed and no notice is written.
TEST_F(SelfUpdateTest, FailedFinalRenameMovesThePreviousBuildBack) {
  // Only moving the download onto the program's name fails. Moving the running build aside and
  // back works, so the swap ends with the previous build in place.
  setup.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (from == files.new_exe) ec = std::make_error_code(std::errc::permission_denied);
    else rename_file(from, to, ec);
  };
  EXPECT_FALSE(_apply_update(server.url(), offer(), setup));
  EXPECT_NE(testing::whole_log().find("Update fehlgeschlagen: TaldrinTracker.new.exe ließ sich nicht in TaldrinTracker.exe "
                           "umbenennen"),
            std::string::npos)
      << testing::whole_log();
  EXPECT_EQ(state(), (std::vector<std::string>{"running build", "-", "-"}));
  EXPECT_FALSE(load_config().contains("pending_notice"));
}

// Neither build can take the program's name: the download is the only
// program left, so it stays, and the log says where it lies.
TEST_F(SelfUpdateTest, FailedMoveBackKeepsTheNewBuildAndSaysWhereItLies) {
  // Every rename onto the program's name fails: the running build is moved aside and cannot come
  // back, and neither can the download.
  setup.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (to == files.exe) ec = std::make_error_code(std::errc::permission_denied);
    else rename_file(from, to, ec);
  };
  EXPECT_FALSE(_apply_update(server.url(), offer(), setup));
  EXPECT_EQ(state(), (std::vector<std::string>{"-", NEW_BUILD, "running build"}));
  EXPECT_NE(testing::whole_log().find("die neue Fassung liegt unter " + path_to_utf8(files.new_exe)),
            std::string::npos)
      << testing::whole_log();
  EXPECT_FALSE(load_config().contains("pending_notice"));
}

TEST_F(SelfUpdateTest, OnlyThePackagedWindowsBuildApplies) {
  // The offer is fetched while updates are allowed; applying it is then refused before any
  // download.
  const Json info = offer();
  setup.can_update = false;
  EXPECT_FALSE(_apply_update(server.url(), info, setup));
  EXPECT_TRUE(server.requests_to(FILE_PATH).empty());
  EXPECT_EQ(state(), (std::vector<std::string>{"running build", "-", "-"}));
}

}  // namespace
}  // namespace taldrin
