// What would start a process or a browser, replaced at link time in the fuzz
// programs: support/no_processes.cpp stands in for window/window.cpp,
// epic/epic_login.cpp, update/restart_into.cpp and the tray icon. The window
// and the Epic sign-in only count their calls; the restart into a new build
// always fails.
#pragma once

namespace fuzz {

// Calls of open_window / start_epic_login since the last reset.
int windows_opened();
void reset_windows_opened();

}  // namespace fuzz
