#include "platform/session_end.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/win32/power_broadcast.h"

namespace taldrin {
namespace {

constexpr const wchar_t* WATCH_CLASS = L"TaldrinTrackerSessionEnd";

std::atomic<std::function<void()>*> g_on_end{nullptr};
std::once_flag g_ran;

BOOL WINAPI on_console_event(DWORD type) {
  switch (type) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      run_session_end();
      break;
    default:
      break;
  }
  // The interrupt handler registered earlier still hears the event.
  return FALSE;
}

LRESULT CALLBACK watch_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_QUERYENDSESSION) return TRUE;
  if (msg == WM_ENDSESSION) {
    if (wparam) run_session_end();
    return 0;
  }
  if (msg == WM_POWERBROADCAST) return on_power_broadcast(wparam);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// A hidden top-level window: message-only windows get no broadcasts, and
// the session's end is one, as are sleep and wake-up.
void watch_loop() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = watch_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = WATCH_CLASS;
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, WATCH_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (!hwnd) return;
  register_power_window(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace

void watch_session_end(std::function<void()> on_end) {
  // Kept for the process's life: Windows may call in at any moment.
  auto* expected = static_cast<std::function<void()>*>(nullptr);
  auto* fresh = new std::function<void()>(std::move(on_end));
  if (!g_on_end.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    return;
  }
  std::thread(watch_loop).detach();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void run_session_end() {
  auto* on_end = g_on_end.load();
  if (!on_end) return;
  std::call_once(g_ran, [on_end] {
    try {
      (*on_end)();
    } catch (...) {
      // The process is about to end; nothing is left to tell.
    }
  });
}

}  // namespace taldrin
