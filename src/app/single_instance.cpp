#include "app/single_instance.h"

namespace taldrin {

// Stand-ins until the single-instance check is built.
bool single_instance() { return true; }
void note_running(const std::string&) {}
bool wake_running() { return false; }

}  // namespace taldrin
