// The packaged tracker in headless mode updates itself from the local Taldrin
// server: download, digest check, swap of the running executable, restart
// into the new version, and the old build removed at the new one's start.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include "common/json_form.h"
#include "local_server.h"
#include "platform/sha256.h"
#include "platform/win32/interrupt_event.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "update/swap_files.h"
#include "update/update_programs.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;

constexpr const char* FILE_PATH = "/static/TaldrinTracker-1.10.0.exe";

// The number of the process running `exe`, if one does.
std::optional<DWORD> process_running(const fs::path& exe) {
  // EnumProcesses reports how many bytes it filled, so bytes / sizeof(DWORD) below is the number
  // of ids.
  std::vector<DWORD> pids(4096);
  DWORD bytes = 0;
  if (!EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes)) return std::nullopt;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    // Processes this user cannot query are skipped.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pids[i]);
    if (!h) continue;
    wchar_t name[MAX_PATH * 2];
    DWORD size = static_cast<DWORD>(std::size(name));
    // On success size becomes the length written, so the wstring holds exactly the image name.
    const bool ok = QueryFullProcessImageNameW(h, 0, name, &size);
    CloseHandle(h);
    std::error_code ec;
    // equivalent compares the files themselves, so different spellings of the same path match; an
    // error counts as no match.
    if (ok && fs::equivalent(fs::path(std::wstring(name, size)), exe, ec)) return pids[i];
  }
  return std::nullopt;
}

// Asks the process to stop as Ctrl+C would and waits for its end.
bool interrupt_process(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  // A process that cannot be opened is taken as already gone and counts as ended.
  if (!process) return true;
  // The tracker is told to stop through the named event for its process id; if the event is
  // missing, the code still waits and then terminates the process after 60 s.
  if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, interrupt_event_name(pid).c_str())) {
    SetEvent(event);
    CloseHandle(event);
  }
  // The result is true only when the process ended on its own within 60 s; a forced end returns
  // false.
  const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process, 1);
  CloseHandle(process);
  return ended;
}

// Each test gets a fresh profile, a local server and a tracker installed in a folder whose name
// contains a space. SetUp records the installed bytes and the next build's bytes and serves the
// next build at FILE_PATH, while publish takes the digest so that a test can offer a matching or a
// wrong one.
class HeadlessUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = testing::installed_tracker(program_dir.path() / "Taldrin Tracker");
    files = swap_files_for(exe);
    installed = read_bytes(exe);
    next = read_bytes(testing::packaged_program("next"));
    server.set_static_file(FILE_PATH, next, "application/octet-stream");
  }
  void publish(const std::string& digest) {
    server.set_manifest({{"version", "1.10.0"}, {"file", FILE_PATH}, {"sha256", digest}, {"notes", {"Schneller"}}});
  }
  std::vector<std::string> args() const { return {"--daemon", "--no-epic", "--server", server.url()}; }
  Json config() const {
    // A missing or unreadable config gives an empty object, so the lookups and contains() below
    // still work.
    return json_parse(read_bytes(appdata.path() / "Taldrin" / "config.json")).value_or(Json::object());
  }

  testing::ScopedProfile own_profile;
  LocalTaldrinServer server;
  testing::TempDir appdata, program_dir;
  fs::path exe;
  SwapFiles files;
  std::string installed, next;
};

TEST_F(HeadlessUpdate, SwapsRestartsWithTheSameArgumentsAndCleansUp) {
  publish(sha256_hex(next));
  testing::TrackerProcess old(appdata.path(), args(), {}, exe);
  // The old process exits with 0 after the swap; its successor writes into the same APPDATA logs,
  // so old.log_text() still shows the new start.
  EXPECT_EQ(old.wait(180s), 0) << old.log_text();
  const std::string new_start =
      "— Start — Tracker 1.10.0, frozen=True, Argumente: --daemon --no-epic --server " + server.url();
  ASSERT_TRUE(testing::wait_until([&] { return old.log_text().find(new_start) != std::string::npos; }, 120s))
      << old.log_text();
  const std::string log = old.log_text();
  const auto first = log.find("— Start — Tracker 1.9.0, frozen=True");
  const auto loading = log.find("lade Fassung 1.10.0 herunter (installiert: 1.9.0)");
  const auto swapped = log.find("auf 1.10.0 aktualisiert — starte neu");
  // The four lines must come in this order: first start, download, swap, then the new start with
  // the same arguments.
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, loading) << log;
  EXPECT_LT(loading, swapped) << log;
  EXPECT_LT(swapped, log.find(new_start)) << log;

  EXPECT_TRUE(read_bytes(exe) == next);
  EXPECT_FALSE(fs::exists(files.new_exe));
  // The new build removes the old one at its start, once the old process is gone.
  EXPECT_TRUE(testing::wait_until([&] { return !fs::exists(files.old_exe); }, 60s));
  // config.json keeps a notice naming the new version, the notes from the manifest and the version
  // it replaced.
  EXPECT_EQ(json_line(config()["pending_notice"]),
            R"({"version": "1.10.0", "notes": ["Schneller"], "from": "1.9.0"})");
  // The new version finds nothing newer and asks for no download.
  EXPECT_EQ(server.requests_to(FILE_PATH).size(), 1u);

  // The new tracker is not this test's child, so it is found by its executable and stopped here;
  // otherwise it would keep running after the test.
  auto pid = process_running(exe);
  ASSERT_TRUE(pid) << "the new version does not run";
  EXPECT_TRUE(interrupt_process(*pid));
}

TEST_F(HeadlessUpdate, WrongDigestChangesNoFile) {
  // The published digest belongs to other bytes, so the downloaded file must be refused.
  publish(sha256_hex("a different file"));
  testing::TrackerProcess tracker(appdata.path(), args(), {}, exe);
  ASSERT_TRUE(tracker.wait_for_log("Prüfsumme passt nicht")) << tracker.log_text();
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  EXPECT_TRUE(read_bytes(exe) == installed);
  EXPECT_FALSE(fs::exists(files.new_exe));
  EXPECT_FALSE(fs::exists(files.old_exe));
  // No notice is stored, and below, the new version never starts.
  EXPECT_FALSE(config().contains("pending_notice"));
  EXPECT_EQ(tracker.log_text().find("Tracker 1.10.0"), std::string::npos);
}

}  // namespace
}  // namespace taldrin
