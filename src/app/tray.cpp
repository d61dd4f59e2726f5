#include "app/tray.h"

#include "platform/console.h"

namespace taldrin {

// Stand-in until the tray icon is built: runs like headless mode.
void run_tray(Tracker&, const std::string&, bool) { wait_for_interrupt(); }

}  // namespace taldrin
