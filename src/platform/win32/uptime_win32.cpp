// The interrupt time counts sleep and hibernation, the unbiased interrupt
// time leaves them out; both in 100-nanosecond units, neither set by anyone.
#include <windows.h>

#include "platform/uptime.h"

namespace taldrin {
namespace {

using QueryInterruptTimeFn = VOID(WINAPI*)(PULONGLONG);

// QueryInterruptTime came with Windows 10; before it, the tick count is the
// same clock at millisecond grain.
QueryInterruptTimeFn interrupt_time_function() {
  for (const wchar_t* dll : {L"kernelbase.dll", L"kernel32.dll"}) {
    if (HMODULE module = GetModuleHandleW(dll)) {
      if (auto fn = reinterpret_cast<QueryInterruptTimeFn>(
              reinterpret_cast<void*>(GetProcAddress(module, "QueryInterruptTime"))))
        return fn;
    }
  }
  return nullptr;
}

std::chrono::microseconds steady_now() {
  static const QueryInterruptTimeFn query = interrupt_time_function();
  if (!query) return std::chrono::milliseconds(GetTickCount64());
  ULONGLONG ticks = 0;
  query(&ticks);
  return std::chrono::microseconds(ticks / 10);
}

}  // namespace

Uptime read_uptime() {
  ULONGLONG unbiased = 0;
  QueryUnbiasedInterruptTime(&unbiased);
  return {steady_now(), std::chrono::microseconds(unbiased / 10)};
}

}  // namespace taldrin
