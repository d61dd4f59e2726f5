/*
 * Feeds parsed status snapshots to _tray_tooltip. Only the first running entry decides the text,
 * and an entry without a string title falls back to the idle text.
 */
#include "app/tray.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(TrayTooltipTest, NamesTheFirstOpenedGameOrTheProgram) {
  struct Case {
    const char* snapshot;
    const char* want;
  };
  const Case cases[] = {
      {R"({"running": []})", "Taldrin-Tracker"},
      {R"({})", "Taldrin-Tracker"},
      {R"({"running": [{"title": "Hades", "store": "steam", "seconds": 3}]})", "Spielt Hades"},
      {R"({"running": [{"title": "Celeste", "seconds": 90}, {"title": "Hades", "seconds": 10}]})", "Spielt Celeste"},
      {R"({"running": [{"title": "Stra\u00dfe"}]})", "Spielt Stra\xC3\x9F" "e"},
      {R"({"running": [{"store": "epic"}]})", "Taldrin-Tracker"},
  };
  // The parse result is dereferenced directly; every snapshot literal here is valid JSON.
  for (const Case& c : cases) EXPECT_EQ(_tray_tooltip(*json_parse(c.snapshot)), c.want) << c.snapshot;
}

}  // namespace
}  // namespace taldrin
