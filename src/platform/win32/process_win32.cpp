/*
 * Starts, watches and stops a child process. The constructor checks the arguments, searches the
 * PATH when the program has no folder, refuses batch files, and builds a Windows command line and
 * environment. Redirected standard handles and extra pipes reach the child only through an
 * explicit inherit list. The object owns the process handle: wait_for caches the exit code once
 * seen, and running, terminate and interrupt all go through it. A move hands over the handle and
 * leaves the source empty.
 */
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/command_line_quote.h"
#include "platform/win32/child_setup_win32.h"
#include "platform/win32/interrupt_event.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

// The exit code that wait_for later reports for a child ended by terminate.
constexpr UINT KILLED_EXIT_CODE = 1;
constexpr const wchar_t* BATCH_EXTENSIONS[] = {L".bat", L".cmd"};

[[noreturn]] void throw_start_error(DWORD err, const fs::path& exe) {
  throw std::system_error(static_cast<int>(err), std::system_category(),
                          "Programm konnte nicht gestartet werden: " + path_to_utf8(exe));
}

fs::path resolve(const fs::path& exe) {
  // A name with any folder part, such as bin\tool.exe, is used as given; only a bare name like
  // tool is searched on the PATH, and not finding it throws as file not found.
  if (exe.has_parent_path()) return exe;
  auto found = find_on_path(path_to_utf8(exe));
  if (!found) throw_start_error(ERROR_FILE_NOT_FOUND, exe);
  return *found;
}

// cmd.exe reads "&", "|" and "%" inside arguments as commands, whatever the quoting.
void refuse_batch_file(const fs::path& program) {
  std::wstring ext = program.extension().wstring();
  std::transform(ext.begin(), ext.end(), ext.begin(), ::towlower);
  for (const wchar_t* batch : BATCH_EXTENSIONS) {
    if (ext == batch) {
      throw std::system_error(ERROR_BAD_EXE_FORMAT, std::system_category(),
                              "Stapeldateien werden nicht gestartet: " + path_to_utf8(program));
    }
  }
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& exe, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  for (const auto& arg : args) {
    // The wide command line is read up to its first zero character, so an argument holding one is
    // refused before anything starts.
    if (arg.find('\0') != std::string::npos) throw_start_error(ERROR_INVALID_PARAMETER, exe);
  }
  const fs::path program = resolve(exe);
  refuse_batch_file(program);
  std::wstring command = utf8_to_wide(windows_command_line(path_to_utf8(program), args));
  std::wstring env = child_environment(options);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(STARTUPINFOW);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  BOOL inherit = FALSE;
  RedirectedHandles handed;
  // The extra pipes are handed over only when both descriptors are set; -1 in either means none.
  const bool pipes = options.child_fd3 != -1 && options.child_fd4 != -1;
  if (options.output != ChildOutput::inherit) {
    handed.open(options, program);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = handed.input;
    si.StartupInfo.hStdOutput = handed.output;
    si.StartupInfo.hStdError = handed.output;
    if (options.output == ChildOutput::discard) flags |= CREATE_NO_WINDOW;
  }
  if (pipes) {
    handed.add_pipes(options, program);
    // The handle table for the child's C runtime travels in the reserved startup fields, whose
    // size field is a WORD.
    si.StartupInfo.cbReserved2 = static_cast<WORD>(handed.crt_block.size());
    si.StartupInfo.lpReserved2 = handed.crt_block.data();
  }
  if (options.output != ChildOutput::inherit || pipes) {
    // Only the handles named in the list are inherited, nothing else.
    handed.build_list(program);
    // cb grows to the extended size so that CreateProcessW reads lpAttributeList as well.
    si.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    si.lpAttributeList = handed.attrs;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, inherit, flags,
                      env.empty() ? nullptr : env.data(), nullptr, &si.StartupInfo, &pi)) {
    throw_start_error(GetLastError(), program);
  }
  // Only the process handle is kept; the thread handle is closed at once so it does not stay open.
  CloseHandle(pi.hThread);
  handle_ = pi.hProcess;
  pid_ = static_cast<int>(pi.dwProcessId);
}

ChildProcess::~ChildProcess() { release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      exit_code_(std::exchange(other.exit_code_, {})),
      handle_(std::exchange(other.handle_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    exit_code_ = std::exchange(other.exit_code_, {});
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void ChildProcess::release() noexcept {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
  pid_ = 0;
  exit_code_.reset();
}

bool ChildProcess::running() {
  // A zero-millisecond wait that gives no exit code means still running; once a code is cached,
  // this is false without another wait.
  return handle_ != nullptr && !wait_for(std::chrono::milliseconds(0)).has_value();
}

void ChildProcess::terminate() {
  if (running()) TerminateProcess(handle_, KILLED_EXIT_CODE);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  // A known exit code is returned without waiting again; with no handle, the empty code is
  // returned.
  if (!handle_ || exit_code_) return exit_code_;
  // The timeout is clamped to 0..INFINITE-1, so a negative one waits 0 ms and a huge one never
  // turns into an endless wait.
  DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
  if (WaitForSingleObject(handle_, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  // An exit code that cannot be read is stored as -1, so the process still counts as ended.
  exit_code_ = GetExitCodeProcess(handle_, &code) ? static_cast<int>(code) : -1;
  return exit_code_;
}

bool ChildProcess::interrupt() {
  if (!running()) return false;
  bool sent = false;
  const DWORD pid = static_cast<DWORD>(pid_);
  // The named event belongs to this process ID; when the child never created it, OpenEventW fails
  // and this step is skipped.
  if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, interrupt_event_name(pid).c_str())) {
    sent = SetEvent(event);
    CloseHandle(event);
  }
  // Programs that only know the console's Ctrl+Break get that as well.
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid) || sent;
}

}  // namespace taldrin
