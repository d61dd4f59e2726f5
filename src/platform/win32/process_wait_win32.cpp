/*
 * Waits up to a time limit for a process, given by ID, to end; a non-positive ID, or one that
 * cannot be opened, counts as already ended.
 */
#include "platform/process_wait.h"

#include <windows.h>

#include <algorithm>

namespace taldrin {

bool wait_for_process_end(int pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return true;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;  // gone already
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, INFINITE - 1));
  const bool ended = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace taldrin
