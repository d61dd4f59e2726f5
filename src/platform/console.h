// The console side of the program: whether standard output is attached, echo
// of log lines, waiting for Ctrl+C, and the modal error box for processes that
// have no console.
#pragma once
#include <string_view>

namespace taldrin {

// True when standard output goes to a console, a pipe or a file.
bool stdout_attached();

// The Windows program is built without a console of its own (no console
// window at autostart or from a shortcut). Started from a console, it joins
// that console: it hears Ctrl+C there, and output not redirected elsewhere
// goes to it. Linux: nothing to do.
void attach_parent_console();

// Prints one UTF-8 line (a line end is added) and flushes at once.
void console_print_line(std::string_view line);

// Writing to a closed output (a pipe whose reader has gone) fails from here
// on instead of ending the process (Linux: SIGPIPE is ignored).
void survive_closed_output();

// Starts listening for Ctrl+C: from here on an interrupt is remembered for
// wait_for_interrupt instead of ending the process. Safe to call again.
void listen_for_interrupt();

// Blocks until Ctrl+C (SIGINT or SIGTERM on Linux, the console control events
// on Windows, or ChildProcess::interrupt from the parent) arrives. Safe to
// call once per process.
void wait_for_interrupt();

// A modal error box; returns when the player dismissed it. Failures are ignored.
void show_error_box(std::string_view title, std::string_view message);

}  // namespace taldrin
