// The control server: a small HTTP server on 127.0.0.1 that serves the control
// page and the JSON routes through which the page, a second start of the
// program and the Epic sign-in process reach the running tracker.
#pragma once
#include <string>

namespace taldrin {

class Tracker;

// Starts the server for `tracker` on a free loopback port, its accept loop on
// a background thread; returns "http://127.0.0.1:{port}/". Serves until the
// process ends.
std::string start_ui_server(Tracker& tracker);

}  // namespace taldrin
