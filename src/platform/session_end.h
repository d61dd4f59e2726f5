// The end of the user's Windows session (sign-out, shutdown) and the closing
// of the console window: Windows ends the process a few seconds after telling
// it, without the console interrupt or the tray's "Beenden".
#pragma once
#include <functional>

namespace taldrin {

// From now on runs `on_end` once when the session ends, on a thread of its
// own, before the process may be ended (it can be ended while `on_end` still
// runs when that takes longer than Windows grants). A hidden window hears
// the session end, because a program with windows gets no console events for
// it. Linux: nothing to do, SIGTERM reaches wait_for_interrupt.
void watch_session_end(std::function<void()> on_end);

// Runs the `on_end` given above, once for the whole process: a later caller
// waits until the first run has finished. For windows of their own that hear
// the session end. Nothing happens before watch_session_end.
void run_session_end();

}  // namespace taldrin
