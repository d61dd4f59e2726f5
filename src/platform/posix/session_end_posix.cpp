#include "platform/session_end.h"

namespace taldrin {

// SIGTERM at the end of a Linux session reaches wait_for_interrupt, whose
// caller shuts the tracker down the ordinary way.
void watch_session_end(std::function<void()>) {}
void run_session_end() {}

}  // namespace taldrin
