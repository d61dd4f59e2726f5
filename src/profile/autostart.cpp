/*
 * Switches sign-in autostart by writing an entry for the current executable with the silent
 * option, or by removing it; each outcome, including a caught std::exception, goes to the log
 * rather than to the caller.
 */
#include "profile/autostart.h"

#include "common/text.h"
#include "platform/autostart_entry.h"
#include "platform/process.h"
#include "profile/log.h"

namespace taldrin {
namespace {

constexpr const char* SILENT_OPTION = "--silent";

}  // namespace

bool autostart_enabled() { return autostart_entry_exists(); }

void set_autostart(bool enabled) {
  try {
    if (enabled) {
      write_autostart_entry(current_executable(), SILENT_OPTION);
      log("Autostart eingeschaltet");
    } else {
      remove_autostart_entry();
      log("Autostart ausgeschaltet");
    }
  } catch (const std::exception& e) {
    log(std::string("Autostart lie\xC3\x9F sich nicht \xC3\xA4ndern: ") + e.what());
  }
}

}  // namespace taldrin
