/*
 * Holds a synchronize handle to a process by ID; runs() is true only while that handle exists and
 * a zero-timeout wait on it times out.
 */
#include "platform/process_watch.h"

#include <windows.h>

namespace taldrin {

ProcessWatch::ProcessWatch(int pid) {
  if (pid <= 0) return;
  handle_ = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
}

ProcessWatch::~ProcessWatch() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool ProcessWatch::runs() const {
  return handle_ && WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

}  // namespace taldrin
