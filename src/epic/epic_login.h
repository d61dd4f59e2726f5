// The Epic sign-in window: a child process that shows Epic's sign-in page,
// watches it for the authorisation code and hands the code to the tracker's
// control server, so the player never copies it by hand.
#pragma once
#include <string>

namespace taldrin {

// In the tracker: starts the sign-in process for the control server at
// `ui_url` ("http://127.0.0.1:{port}") unless one runs. Never throws.
void start_epic_login(const std::string& ui_url);

// The whole work of the sign-in process ("--epic-login URL").
void run_epic_login(const std::string& ui_url);

}  // namespace taldrin
