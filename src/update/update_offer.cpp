#include "update/update_offer.h"

namespace taldrin {

// Stand-ins until self-update is built.
Json start_update(Tracker&) { return Json{{"error", "Kein Update vorgemerkt."}}; }
void update_watcher(Tracker&, const std::string&) {}

}  // namespace taldrin
