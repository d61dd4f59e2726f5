// The named event through which a parent asks one of our processes to stop,
// as Ctrl+C would. Console control events do not reach a child that has no
// console, or one in its own process group under Wine; this event does.
// Header-only so that the test stand-in program can use the same name.
#pragma once
#include <windows.h>

#include <string>

namespace taldrin {

inline std::wstring interrupt_event_name(DWORD pid) {
  return L"Local\\TaldrinTracker-Interrupt-" + std::to_wstring(pid);
}

}  // namespace taldrin
