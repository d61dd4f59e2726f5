#include "app/startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include "common/errors.h"
#include "profile/log.h"
#include "support/epic_env.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

// Whatever escapes the start-up ends it with a reason in the log and status
// 1; a library failure (no loopback socket) must not end it silently.
TEST(TopLevelHandler, EveryEscapedFailureIsLoggedAndEndsWithStatusOne) {
  testing::ScopedProfile profile;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { throw TaldrinError("Bitte die Adresse der Taldrin-Instanz eintragen."); },
       "Fehler: Bitte die Adresse der Taldrin-Instanz eintragen."},
      {[] { throw std::runtime_error("Socket nicht verfügbar"); }, "Fehler: Socket nicht verfügbar"},
      {[] { throw std::system_error(std::make_error_code(std::errc::address_in_use), "bind"); },
       "Fehler: bind: "},
  };
  for (const auto& [body, line] : cases) {
    clear_log();
    EXPECT_EQ(run_guarded(body), 1) << line;
    EXPECT_NE(testing::whole_log().find(line), std::string::npos) << testing::whole_log();
  }
  EXPECT_EQ(run_guarded([] {}), 0);
}

}  // namespace
}  // namespace taldrin
