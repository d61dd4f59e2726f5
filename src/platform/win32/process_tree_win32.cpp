/*
 * Ends a child together with every process it started: while the child still runs, the system
 * folder's taskkill is asked to force-end the whole tree by process ID within command_limit. Then
 * the child itself is terminated and waited for up to wait_limit, so it is ended even without
 * taskkill.
 */
#include "platform/process.h"

#include <windows.h>

#include <string>

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const wchar_t* TASKKILL = L"taskkill.exe";

// Taken from the system folder, never from the PATH or the current folder.
fs::path system_program(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // Zero means the call failed and MAX_PATH or more means the folder did not fit; either gives an
  // empty path, which skips taskkill.
  if (n == 0 || n >= MAX_PATH) return fs::path();
  return fs::path(std::wstring(dir, n)) / name;
}

}  // namespace

void kill_process_tree(ChildProcess& child, std::chrono::milliseconds command_limit,
                       std::chrono::milliseconds wait_limit) {
  if (child.running()) {
    const fs::path taskkill = system_program(TASKKILL);
    if (!taskkill.empty()) {
      run_command(taskkill, {"/T", "/F", "/PID", std::to_string(child.pid())}, command_limit);
    }
  }
  child.terminate();
  child.wait_for(wait_limit);
}

}  // namespace taldrin
