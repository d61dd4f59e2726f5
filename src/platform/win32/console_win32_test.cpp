#include "platform/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/win32/interrupt_event.h"
#include "support/stand_in.h"

#include <winternl.h>

namespace taldrin {
namespace {

// The parent's ChildProcess::interrupt sets this event; the wait must end on it.
TEST(WaitForInterrupt, EndsWhenTheInterruptEventIsSet) {
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    wait_for_interrupt();
    returned = true;
  });
  const std::wstring name = interrupt_event_name(GetCurrentProcessId());
  HANDLE event = nullptr;
  const bool listening = testing::wait_until([&] {
    event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    return event != nullptr;
  });
  if (!listening) {
    waiter.detach();  // it cannot be woken any more
    FAIL() << "no interrupt event";
  }
  EXPECT_FALSE(returned);
  SetEvent(event);
  CloseHandle(event);
  waiter.join();
  EXPECT_TRUE(returned);
}

// Whether Ctrl+C is switched off for this process: the flag that
// SetConsoleCtrlHandler(nullptr, TRUE) and a new process group set, kept in
// the process parameters' console flags (after four ULONGs and a handle).
bool ctrl_c_switched_off() {
  using CurrentPeb = PEB*(NTAPI*)();
  const auto current_peb = reinterpret_cast<CurrentPeb>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetCurrentPeb")));
  if (!current_peb) throw std::runtime_error("RtlGetCurrentPeb fehlt");
  const auto* params = reinterpret_cast<const BYTE*>(current_peb()->ProcessParameters);
  constexpr std::size_t CONSOLE_FLAGS_AT = 4 * sizeof(ULONG) + sizeof(HANDLE);
  return *reinterpret_cast<const ULONG*>(params + CONSOLE_FLAGS_AT) & 1;
}

TEST(ListenForInterrupt, SwitchesCtrlCBackOnEachTime) {
  for (int call = 0; call < 2; ++call) {
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
    ASSERT_TRUE(ctrl_c_switched_off()) << "the flag is not where this test reads it";
    listen_for_interrupt();
    EXPECT_FALSE(ctrl_c_switched_off()) << "call " << call;
  }
}

}  // namespace
}  // namespace taldrin
