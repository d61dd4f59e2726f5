// Every way a delivery can fail on the network or at the server, one row
// each, against the local Taldrin server: the finished session stays queued,
// the tracker keeps going and says in German what failed, and once the fault
// is gone the session reaches the server. A duplicate is only possible where
// the server took the sessions but its answer never arrived.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <vector>

#include "profile/log.h"
#include "tracker/queue.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

using testing::PLAYER;
using testing::TrackerFixture;

const std::string SESSIONS = "/api/players/7/sessions";
const std::string UNREACHABLE = "Server nicht erreichbar: ";
const std::string UNEXPECTED = "Unerwartete Antwort vom Server.";
constexpr std::chrono::milliseconds SHORT_LIMIT{1000};

#ifdef _WIN32
const std::string GAME_FOLDER = "c:\\games\\hades";
const std::string GAME_EXE = "C:\\Games\\Hades\\Hades.exe";
#else
const std::string GAME_FOLDER = "/games/hades";
const std::string GAME_EXE = "/games/hades/Hades.exe";
#endif

struct FaultCase {
  std::string name;
  std::function<void(LocalTaldrinServer&)> inject;
  // The German error must begin with one of these (transports word some
  // failures differently, and a cut answer may arrive as a short body).
  std::vector<std::string> errors;
  // Undoes a fault that does not wear off by itself.
  std::function<void(LocalTaldrinServer&, Tracker&)> recover;
  std::size_t duplicates = 0;
};

std::vector<FaultCase> fault_cases() {
  auto relogin = [](LocalTaldrinServer&, Tracker& t) {
    t.with_state([](TrackerState& s) { return s.client; })->login("anna", "pw");
  };
  return {
      {"server error 500", [](auto& s) { s.force(SESSIONS, 500, R"({"detail": "Interner Serverfehler"})", "application/json", 1); },
       {"Interner Serverfehler"}},
      {"bad gateway 502", [](auto& s) { s.force(SESSIONS, 502, "<html>Bad Gateway</html>", "text/html", 1); },
       {"HTTP 502"}},
      {"answer never comes", [](auto& s) { s.break_answers(SESSIONS, AnswerFault::hang, 1); },
       {UNREACHABLE}},
      // WinHTTP under Wine hands a reset answer over as a short body.
      {"reset in the middle of the body", [](auto& s) { s.break_answers(SESSIONS, AnswerFault::reset, 1); },
       {UNREACHABLE, UNEXPECTED}},
      {"closed in the middle of the body", [](auto& s) { s.break_answers(SESSIONS, AnswerFault::cut, 1); },
       {UNREACHABLE, UNEXPECTED}},
      {"truncated JSON", [](auto& s) { s.force(SESSIONS, 200, R"({"received": )", "application/json", 1); },
       {UNEXPECTED}},
      {"not JSON", [](auto& s) { s.force(SESSIONS, 200, "<html>Wartung</html>", "text/html", 1); },
       {UNEXPECTED}},
      {"401 after the session expired", [](auto& s) { s.expire_sessions(); },
       {"Nicht angemeldet."}, relogin},
      // A delivery is never repeated as a GET: any redirect of it is a failure.
      {"redirected delivery", [](auto& s) { s.redirect(SESSIONS, 302, SESSIONS, 1); },
       {"Der Server leitet die Zustellung um (HTTP 302)"}},
      // The server stores the sessions, then its answer is late past the limit.
      {"answer lost after the server took it",
       [](auto& s) { s.delay(SESSIONS, 2 * SHORT_LIMIT); }, {UNREACHABLE},
       [](LocalTaldrinServer& s, Tracker&) { s.delay(SESSIONS, std::chrono::milliseconds(0)); }, 1},
  };
}

bool logged_starting(const std::string& prefix) {
  for (const auto& line : read_log())
    if (line.size() > 21 && line.compare(21, prefix.size(), prefix) == 0) return true;
  return false;
}

bool starts_with_any(const std::string& text, const std::vector<std::string>& prefixes) {
  for (const auto& p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

class DeliveryFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeliveryFault, SessionStaysQueuedUntilTheServerHasIt) {
  const FaultCase& fault = GetParam();
  TrackerFixture f({"Hades"});
  f.install(GAME_FOLDER, "Hades", "steam");
  TrackerSeams seams = f.seams();
  seams.request_timeout = SHORT_LIMIT;
  Tracker tracker(f.server.url(), seams);
  tracker.with_state([](TrackerState& s) { return s.client; })->login("anna", "pw");
  tracker.refresh_library();

  tracker.tick(std::vector<std::string>{GAME_EXE});
  f.clock.advance(90);
  tracker.tick(std::vector<std::string>{});
  ASSERT_EQ(f.queued().size(), 1u);

  fault.inject(f.server);
  tracker.flush();
  EXPECT_EQ(f.queued().size(), 1u);
  const std::string error = tracker.snapshot()["error"];
  EXPECT_TRUE(starts_with_any(error, fault.errors)) << error;
  EXPECT_TRUE(logged_starting("\xC3\x9C" "bertragung fehlgeschlagen, 1 warten: " + error)) << error;

  if (fault.recover) fault.recover(f.server, tracker);
  tracker.flush();
  EXPECT_EQ(f.queued().size(), 0u);
  EXPECT_EQ(tracker.snapshot()["error"], "");
  const Json delivered = f.server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(delivered.size(), 1u + fault.duplicates);
  for (const auto& record : delivered) {
    EXPECT_EQ(record["title"], "Hades");
    EXPECT_EQ(record["seconds"], 90);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DeliveryFault, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace taldrin
