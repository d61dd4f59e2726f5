#include "platform/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/interrupt_event.h"
#include "support/stand_in.h"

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

}  // namespace
}  // namespace taldrin
