#include "platform/power_events.h"

#include <atomic>

#include "platform/win32/power_broadcast.h"

namespace taldrin {
namespace {

std::atomic<std::function<void(PowerChange)>*> g_on_change{nullptr};

using RegisterFn = HPOWERNOTIFY(WINAPI*)(HANDLE, DWORD);

}  // namespace

void watch_power_changes(std::function<void(PowerChange)> on_change) {
  // Kept for the process's life: a window may call in at any moment.
  auto* expected = static_cast<std::function<void(PowerChange)>*>(nullptr);
  auto* fresh = new std::function<void(PowerChange)>(std::move(on_change));
  if (!g_on_change.compare_exchange_strong(expected, fresh)) delete fresh;
}

void announce_power_change(PowerChange change) {
  auto* on_change = g_on_change.load();
  if (!on_change) return;
  try {
    (*on_change)(change);
  } catch (...) {
    // A window procedure must not throw; the clocks still see the sleep.
  }
}

LRESULT on_power_broadcast(WPARAM event) {
  switch (event) {
    case PBT_APMSUSPEND:
      announce_power_change(PowerChange::suspending);
      break;
    case PBT_APMRESUMEAUTOMATIC:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMECRITICAL:
      announce_power_change(PowerChange::resumed);
      break;
    default:
      break;
  }
  return TRUE;
}

void register_power_window(HWND hwnd) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  // Looked up at run time: older systems and Wine may lack it.
  if (auto fn = reinterpret_cast<RegisterFn>(
          reinterpret_cast<void*>(GetProcAddress(user32, "RegisterSuspendResumeNotification"))))
    fn(hwnd, DEVICE_NOTIFY_WINDOW_HANDLE);
}

}  // namespace taldrin
