// The start-up of every role in its fixed order: the child roles first, then
// house-keeping, the start line, the server address and the headless or tray
// run of the tracker.
#pragma once
#include <functional>

#include "app/arguments.h"

namespace taldrin {

// The program's main: dispatches the role and runs it. Lets a TaldrinError
// through to the top-level handler.
void tracker_main(const Arguments& args);

// The top-level handler: runs `body`, and turns an escaped TaldrinError, or
// any other std::exception, into the log line "Fehler: {message}", a message
// box when no console is attached, and exit status 1. Any other return is
// status 0.
int run_guarded(const std::function<void()>& body);

}  // namespace taldrin
