#include "platform/console.h"

#include <windows.h>

#include <string>

#include "common/text.h"
#include "platform/win32/interrupt_event.h"

namespace taldrin {
namespace {

HANDLE g_interrupted = nullptr;
HANDLE g_asked = nullptr;

BOOL WINAPI on_console_event(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      SetEvent(g_interrupted);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE stdout_handle() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  return (h == nullptr || h == INVALID_HANDLE_VALUE) ? nullptr : h;
}

}  // namespace

bool stdout_attached() {
  HANDLE h = stdout_handle();
  return h != nullptr && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void attach_parent_console() {
  const bool out_given = stdout_attached();
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // A redirected output stays where it was sent; only missing ones go to the console.
  if (out_given) return;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN)
    SetStdHandle(STD_ERROR_HANDLE, console);
}

void console_print_line(std::string_view line) {
  HANDLE h = stdout_handle();
  if (!h) return;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(h, &mode)) {
    // A real console shows UTF-16 correctly whatever its code page.
    std::wstring wide = utf8_to_wide(line) + L"\r\n";
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    std::string out(line);
    out += "\r\n";
    WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  }
}

// A write to a closed pipe only fails on Windows.
void survive_closed_output() {}

void listen_for_interrupt() {
  // A process started in a new process group (the restart after an update)
  // begins with Ctrl+C switched off; the player's Ctrl+C must reach us.
  SetConsoleCtrlHandler(nullptr, FALSE);
  if (g_interrupted) return;
  g_interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // A parent without a shared console asks through the named event instead.
  g_asked = CreateEventW(nullptr, TRUE, FALSE, interrupt_event_name(GetCurrentProcessId()).c_str());
}

void wait_for_interrupt() {
  listen_for_interrupt();
  HANDLE events[] = {g_interrupted, g_asked};
  WaitForMultipleObjects(g_asked ? 2 : 1, events, FALSE, INFINITE);
}

void show_error_box(std::string_view title, std::string_view message) {
  MessageBoxW(nullptr, utf8_to_wide(message).c_str(), utf8_to_wide(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace taldrin
