/*
 * Tests window hosting from the outside: run_window's fallback chain is checked through its log
 * messages and the program starts a WindowWorld records, and open_window and close_window through
 * the process-wide slot that _window_pid reads. Processes started from `own` behave as the mode()
 * environment value says ("wait", "tree"); without one they end at once, as the tests rely on.
 * SetUp and TearDown both empty the slot, so no test inherits a window process from another.
 */
#include "window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/http_receiver.h"
#include "support/start_gate.h"
#include "support/window_world.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::WindowWorld;

constexpr const char* WINDOW_URL = "http://127.0.0.1:8765/";
// run_window's message carries the browser's reason in the middle, so only its start and end are
// compared.
constexpr const char* EMBEDDED_FAILED_START = "Eingebettetes Fenster nicht möglich (kein eingebettetes Browserfenster verfügbar";
constexpr const char* EMBEDDED_FAILED_END = ") — versuche den App-Modus.";
constexpr const char* APP_MODE_FAILED = "Auch der App-Modus ging nicht — öffne den Standardbrowser.";

// rfind from position 0 can only match at index 0, so this is a prefix test that never searches
// further.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& text, const std::string& suffix) {
  // The size check comes first so that the subtraction cannot wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every test starts and ends with an empty window slot.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { close_window(); }
  void TearDown() override {
    // Writing the release file lets a waiting window process end on its own; close_window then
    // ends whatever still runs.
    testing::write_bytes(world.release(), "");
    close_window();
  }

  // Stand-in mode for the processes started from here on.
  void mode(const std::string& m) { mode_.emplace("TALDRIN_STAND_IN_MODE", m); }
  // A started process shows up in world.runs() only some time later, so the count is polled.
  bool runs_are(size_t n) { return testing::wait_until([&] { return world.runs().size() == n; }); }
  static bool ended(int pid) { return testing::wait_until([&] { return !testing::process_alive(pid); }); }

  WindowWorld world;
  // The program open_window starts in these tests; how it behaves follows mode().
  const fs::path own = testing::stand_in_exe();
  std::optional<testing::ScopedEnv> mode_;
};

TEST_F(WindowTest, RunWindowFallsThroughToAppMode) {
  world.install_command("msedge");
  run_window(WINDOW_URL);
  auto messages = WindowWorld::log_messages();
  // Exactly two messages: the embedded failure and the app-mode success, so the default-browser
  // step never ran.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(starts_with(messages[0], EMBEDDED_FAILED_START)) << messages[0];
  EXPECT_TRUE(ends_with(messages[0], EMBEDDED_FAILED_END)) << messages[0];
  EXPECT_EQ(messages[1], "Fenster über " + testing::program_file_name("msedge") + " im App-Modus geöffnet");
  // First as the embedded window (a browser that leaves at once), then in app mode.
  ASSERT_TRUE(runs_are(2));
  // Both starts went to the installed msedge: first with the pipe arguments, whose first is
  // "--remote-debugging-pipe", then with the app argument.
  EXPECT_EQ(world.runs()[0].args.at(0), "--remote-debugging-pipe");
  EXPECT_EQ(world.runs()[1].args.at(0), std::string("--app=") + WINDOW_URL);
}

TEST_F(WindowTest, RunWindowEndsWithTheDefaultBrowser) {
#ifndef _WIN32
  world.install_command("xdg-open");
#endif
  run_window(WINDOW_URL);
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(starts_with(messages[0], EMBEDDED_FAILED_START)) << messages[0];
  EXPECT_EQ(messages[1], APP_MODE_FAILED);
#ifndef _WIN32
  // Only the opener runs; with no control key set here, it gets the address unchanged.
  ASSERT_TRUE(runs_are(1));
  EXPECT_EQ(world.runs()[0].args, std::vector<std::string>{WINDOW_URL});
#endif
}

#ifndef _WIN32
// A browser's command line is readable by every account: it gets a one-time
// ticket from the control server, asked for with the key, never the key.
TEST_F(WindowTest, ABrowserStartedWithTheAddressGetsATicketNotTheKey) {
  testing::ScopedControlKey key;
  const std::string ticket(64, 'e');
  // The control server answers every request with the same 64-character ticket.
  testing::HttpReceiver control([&](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", "{\"ticket\": \"" + ticket + "\"}"};
  });
  world.install_command("xdg-open");
  const std::string url = control.url() + "/";
  run_window(url);
  ASSERT_TRUE(runs_are(1));
  EXPECT_EQ(world.runs()[0].args, std::vector<std::string>{url + "#ticket=" + ticket});
  const auto asked = control.requests_to("/ticket");
  // One ticket request: run_window asks once and uses the address for both app mode and the
  // default browser.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].control_key, key.key());
}
#endif

TEST_F(WindowTest, OpenWindowStartsOneProcessUntilItHasEnded) {
  mode("wait");
  testing::ScopedControlKey key;
  open_window(WINDOW_URL, own);
  // The first process still runs (mode "wait"), so this call returns without starting another.
  open_window(WINDOW_URL, own);
  ASSERT_TRUE(runs_are(1));
  const int first = world.runs()[0].pid;
  EXPECT_EQ(_window_pid(), first);
  // The key goes through the environment; a command line is anyone's to read.
  EXPECT_EQ(world.runs()[0].args, (std::vector<std::string>{"--window", WINDOW_URL}));
  EXPECT_EQ(world.runs()[0].control_key, key.key());

  // The player closes the window: the slot still holds the ended process.
  testing::write_bytes(world.release(), "");
  ASSERT_TRUE(ended(first));
  EXPECT_EQ(world.runs().size(), 1u);
  // Only close_window empties the slot, so the ended process's pid is still reported.
  EXPECT_EQ(_window_pid(), first);

  // Without the release file the next process waits again.
  fs::remove(world.release());
  // The slot's process no longer runs, so a new one starts and replaces it.
  open_window(WINDOW_URL, own);
  ASSERT_TRUE(runs_are(2));
  EXPECT_NE(world.runs()[1].pid, first);
  EXPECT_EQ(_window_pid(), world.runs()[1].pid);
}

TEST_F(WindowTest, TwoThreadsOpeningAtOnceStartOneProcess) {
  mode("wait");
  // The gate releases both threads together, so both calls contend for the window lock; the
  // running() check under it lets only one start.
  testing::StartGate start(2);
  auto opener = [&] {
    start.arrive_and_wait();
    open_window(WINDOW_URL, own);
  };
  std::thread a(opener), b(opener);
  a.join();
  b.join();
  ASSERT_TRUE(runs_are(1));
  const int pid = world.runs()[0].pid;
  testing::write_bytes(world.release(), "");
  ASSERT_TRUE(ended(pid));
  // Still one run after the first ended: the other thread never started a process of its own.
  EXPECT_EQ(world.runs().size(), 1u);
}

TEST_F(WindowTest, AFailedStartOpensTheBrowserAndKeepsTheSlot) {
  open_window(WINDOW_URL, own);  // mode "exit": a window process that ends at once
  ASSERT_TRUE(runs_are(1));
  const int ended_pid = world.runs()[0].pid;
  ASSERT_TRUE(ended(ended_pid));
#ifndef _WIN32
  world.install_command("xdg-open");
#endif
  // A missing program makes the ChildProcess constructor throw, so open_window logs and opens the
  // default browser instead.
  open_window(WINDOW_URL, world.bin() / "fehlt");
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(starts_with(messages[0], "Fenster konnte nicht gestartet werden (Programm konnte nicht gestartet werden: "))
      << messages[0];
  EXPECT_TRUE(ends_with(messages[0], ") — öffne den Browser.")) << messages[0];
  // The slot is assigned only after a successful start, so the failed attempt leaves the ended
  // process in it.
  EXPECT_EQ(_window_pid(), ended_pid);
#ifndef _WIN32
  ASSERT_TRUE(runs_are(2));
  EXPECT_EQ(world.runs()[1].args, std::vector<std::string>{WINDOW_URL});
#endif
}

TEST_F(WindowTest, CloseWindowEndsTheWholeTreeAndEmptiesTheSlot) {
  // In mode "tree" the window process starts a child of its own, hence two runs.
  mode("tree");
  open_window(WINDOW_URL, own);
  ASSERT_TRUE(runs_are(2));
  const auto runs = world.runs();
  close_window();
  EXPECT_EQ(_window_pid(), std::nullopt);
  EXPECT_TRUE(ended(runs[0].pid));
  // Wine's taskkill knows no "/T"; there only the window process itself ends.
  if (!WindowWorld::under_wine()) {
    EXPECT_TRUE(ended(runs[1].pid));
  }
  const auto after = world.runs();
  // Neither process recorded an exit or interrupt, so both ended through the kill rather than
  // finishing.
  EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                           [](const auto& run) { return run.exited || run.interrupted; }));
}

TEST_F(WindowTest, CloseWindowWithoutARunningProcessOnlyEmptiesTheSlot) {
  // On an empty slot close_window only swaps and returns.
  close_window();
  EXPECT_EQ(_window_pid(), std::nullopt);
  open_window(WINDOW_URL, own);  // ends at once
  ASSERT_TRUE(runs_are(1));
  ASSERT_TRUE(ended(world.runs()[0].pid));
  // The process has ended, so close_window empties the slot and skips the kill.
  close_window();
  EXPECT_EQ(_window_pid(), std::nullopt);
}

}  // namespace
}  // namespace taldrin
