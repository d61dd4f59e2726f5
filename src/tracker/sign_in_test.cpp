#include "tracker/sign_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/errors.h"
#include "tracker/queue.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

// What a thread left joinable keeps of the process: its stack (Linux) or its
// handle (Windows). Nullopt where the system does not say.
std::optional<long long> footprint() {
#ifdef _WIN32
  DWORD handles = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) return std::nullopt;
  return handles;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) / 1024;  // MiB
  return std::nullopt;
#endif
}

// Every sign-in starts two short background tasks; a player who signs in and
// out all week must not leave their finished threads behind.
TEST(SignInTest, FinishedBackgroundThreadsAreNotKept) {
  testing::TrackerFixture f({"Hades"});
  Tracker tracker(f.server.url(), f.seams());
  const auto before = footprint();
  if (!before) GTEST_SKIP() << "the system gives no figure to compare";
  constexpr int SIGN_INS = 40;
  for (int i = 0; i < SIGN_INS; ++i) {
    tracker.sign_in(f.server.url(), "anna", "pw");
    tracker.sign_out();
  }
  // Eighty kept threads hold 640 MiB of stacks on Linux, 80 handles on
  // Windows; ended ones give theirs back within moments.
#ifdef _WIN32
  constexpr long long LIMIT = 30;
#else
  constexpr long long LIMIT = 200;
#endif
  long long grown = *footprint() - *before;
  for (int i = 0; i < 200 && grown >= LIMIT; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    grown = *footprint() - *before;
  }
  EXPECT_LT(grown, LIMIT);
}

// A sign-in to another server that fails leaves the tracker as it was: the
// queue must never go to the new address under the old player's number,
// where a 2xx would delete it.
TEST(SignInTest, AFailedSignInKeepsTheServerItWasSignedInTo) {
  testing::TrackerFixture f({"Hades"});
  auto tracker = f.ready_tracker();
  LocalTaldrinServer other;  // knows no "anna"
  EXPECT_THROW(tracker->sign_in(other.url(), "anna", "pw"), TaldrinError);
  EXPECT_EQ(tracker->with_state([](TrackerState& s) { return s.client->server; }), f.server.url());
  EXPECT_TRUE(tracker->ready());

  queue_add({{"title", "Hades"}, {"store", "steam"}, {"started_at", "2024-03-09T17:00:00"},
             {"ended_at", "2024-03-09T18:00:00"}, {"seconds", 3600}});
  tracker->flush();
  EXPECT_TRUE(other.requests_to("/api/players/7/sessions").empty());
  EXPECT_EQ(f.server.player_data(testing::PLAYER)["sessions"].size(), 1u);
  EXPECT_EQ(f.queued(), Json::array());
}

// A double click on "Anmelden" sends the same sign-in twice or more: each
// must succeed, none may report the account as one without a player.
TEST(SignInTest, OverlappingSignInsAllSucceed) {
  using namespace std::chrono_literals;
  testing::TrackerFixture f({"Hades"});
  Tracker tracker(f.server.url(), f.seams());
  // The logins end together; the library lookups after them take a while.
  f.server.delay("/api/auth/login", 300ms);
  f.server.delay("/api/me/library", 100ms);
  constexpr int SIGN_INS = 4;
  std::vector<std::string> failures(SIGN_INS);
  std::vector<std::thread> threads;
  for (int i = 0; i < SIGN_INS; ++i) {
    threads.emplace_back([&, i] {
      try {
        tracker.sign_in(f.server.url(), "anna", "pw");
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<std::string>(SIGN_INS));
  EXPECT_TRUE(tracker.ready());
}

}  // namespace
}  // namespace taldrin
