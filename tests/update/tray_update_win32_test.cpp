// The packaged tracker in tray mode offers the update it found at its start
// and applies it only when the player confirms on the page: POST /update,
// the page's states busy and done, the swap, and the restart into the new
// version with the same arguments, again in tray mode.
#include <gtest/gtest.h>

#include <windows.h>

#include "common/json_form.h"
#include "common/text.h"
#include "local_server.h"
#include "platform/http.h"
#include "platform/sha256.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "support/window_world.h"
#include "support/wine.h"
#include "update/swap_files.h"
#include "update/update_programs.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;

constexpr const char* NEXT_FILE = "/static/TaldrinTracker-1.10.0.exe";

// A request to a control server; null once that server is gone.
// A request to the control server recorded in `running` (running.json), with its key.
Json control_request(const Json& running, const std::string& method, const std::string& path) {
  std::string url = running.value("url", "");
  if (url.ends_with('/')) url.pop_back();
  HttpRequest request;
  request.method = method;
  request.url = url + path;
  request.headers = {{"X-Taldrin-Key", running.value("key", "")}};
  if (method == "POST") request.body = "{}";
  try {
    return json_parse(http_send(request).body).value_or(Json());
  } catch (const HttpTransportError&) {
    return Json();
  }
}

TEST(TrayUpdate, ConfirmedOnThePageItSwapsAndRestartsInTrayMode) {
  if (!testing::running_under_wine()) GTEST_SKIP() << "uses the notification area; only in a Wine prefix";
  testing::ScopedProfile own_profile;
  testing::WindowWorld world;
  world.install_command("msedge");
  LocalTaldrinServer server;
  testing::TempDir appdata, program_dir;
  const fs::path exe = testing::installed_tracker(program_dir.path() / "Taldrin Tracker");
  const std::string next = read_bytes(testing::packaged_program("next"));
  server.set_static_file(NEXT_FILE, next, "application/octet-stream");
  server.set_manifest({{"version", "1.10.0"}, {"file", NEXT_FILE}, {"sha256", sha256_hex(next)}});

  const std::vector<std::string> args{"--silent", "--no-epic", "--server", server.url()};
  testing::TrackerProcess old(appdata.path(), args, {{"PATH", path_to_utf8(world.bin())}}, exe);
  ASSERT_TRUE(old.wait_for_log("Update 1.10.0 steht bereit — warte auf Bestätigung")) << old.log_text();
  ASSERT_TRUE(old.wait_for_log("Oberfläche unter ")) << old.log_text();
  const Json first_run = json_parse(read_bytes(appdata.path() / "Taldrin" / "running.json")).value_or(Json());
  const std::string url = first_run["url"];

  // Nothing is downloaded before the player confirms.
  Json state = control_request(first_run, "GET", "/state");
  EXPECT_EQ(state["update"]["version"], "1.10.0") << json_line(state);
  EXPECT_EQ(server.requests_to(NEXT_FILE).size(), 0u);

  EXPECT_EQ(json_line(control_request(first_run, "POST", "/update")), R"({"ok": true, "state": "busy"})");
  // The page sees "done" for a moment before the restart.
  bool done_seen = false;
  testing::wait_until([&] {
    state = control_request(first_run, "GET", "/state");
    done_seen = done_seen || state["update_state"] == "done";
    return done_seen || state.is_null();
  }, 120s);
  EXPECT_TRUE(done_seen) << old.log_text();
  EXPECT_EQ(old.wait(120s), 0) << old.log_text();

  std::string new_start = "— Start — Tracker 1.10.0, frozen=True, Argumente: --silent --no-epic --server " + server.url();
  ASSERT_TRUE(testing::wait_until([&] { return old.log_text().find(new_start) != std::string::npos; }, 120s))
      << old.log_text();
  EXPECT_TRUE(read_bytes(exe) == next);
  // The new version runs in tray mode with a control server of its own.
  ASSERT_TRUE(testing::wait_until([&] {
    const Json running = json_parse(read_bytes(appdata.path() / "Taldrin" / "running.json")).value_or(Json());
    return running.is_object() && running["url"] != url;
  }, 60s)) << old.log_text();
  const Json running = json_parse(read_bytes(appdata.path() / "Taldrin" / "running.json")).value_or(Json());
  EXPECT_NE(running["key"], first_run["key"]);
  EXPECT_EQ(control_request(running, "GET", "/state")["update_state"], "idle");
  EXPECT_EQ(server.requests_to(NEXT_FILE).size(), 1u);

  // End the new tracker: it is not this test's child.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running["pid"].get<DWORD>());
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 30000);
  CloseHandle(process);
}

}  // namespace
}  // namespace taldrin
