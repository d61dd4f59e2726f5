#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/command_line_quote.h"
#include "platform/win32/interrupt_event.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr UINT KILLED_EXIT_CODE = 1;
constexpr const wchar_t* NULL_DEVICE = L"NUL";
constexpr const wchar_t* BATCH_EXTENSIONS[] = {L".bat", L".cmd"};

[[noreturn]] void throw_start_error(DWORD err, const fs::path& exe) {
  throw std::system_error(static_cast<int>(err), std::system_category(),
                          "Programm konnte nicht gestartet werden: " + path_to_utf8(exe));
}

fs::path resolve(const fs::path& exe) {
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

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The parent's environment block with the extra variables set; empty when
// the child simply inherits the parent's.
std::wstring child_environment(const ChildOptions& options) {
  if (options.extra_env.empty()) return {};
  std::vector<std::pair<std::wstring, std::wstring>> extra;
  for (const auto& [k, v] : options.extra_env) extra.emplace_back(utf8_to_wide(k), utf8_to_wide(v));
  std::wstring block;
  if (wchar_t* parent = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = parent; *entry; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\x" start with '='; their name runs to the second one.
      std::wstring_view name = text.substr(0, text.find(L'=', 1));
      bool replaced = std::any_of(extra.begin(), extra.end(),
                                  [&](const auto& kv) { return same_name(kv.first, name); });
      if (!replaced) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(parent);
  }
  for (const auto& [k, v] : extra) block.append(k + L"=" + v).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

HANDLE open_inheritable(const wchar_t* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The standard handles of a child whose output is redirected. They are the
// only handles it inherits: the handle list names exactly them.
struct Redirect {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  std::vector<char> attr_buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  HANDLE list[2]{};

  ~Redirect() {
    if (attrs) DeleteProcThreadAttributeList(attrs);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }

  void open(const ChildOptions& options, const fs::path& program) {
    input = open_inheritable(NULL_DEVICE, GENERIC_READ, OPEN_EXISTING);
    if (options.output == ChildOutput::file) {
      output = open_inheritable(options.output_file.c_str(), FILE_APPEND_DATA, OPEN_ALWAYS);
    } else {
      output = open_inheritable(NULL_DEVICE, GENERIC_WRITE, OPEN_EXISTING);
    }
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "Ausgabedatei für " + path_to_utf8(program.filename()) +
                                  " konnte nicht geöffnet werden");
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attr_buffer.resize(size);
    auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
    if (!InitializeProcThreadAttributeList(candidate, 1, 0, &size)) throw_start_error(GetLastError(), program);
    attrs = candidate;
    list[0] = input;
    list[1] = output;
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, sizeof(list),
                                   nullptr, nullptr)) {
      throw_start_error(GetLastError(), program);
    }
  }
};

}  // namespace

ChildProcess::ChildProcess(const fs::path& exe, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) throw_start_error(ERROR_INVALID_PARAMETER, exe);
  }
  const fs::path program = resolve(exe);
  refuse_batch_file(program);
  std::wstring command = utf8_to_wide(windows_command_line(path_to_utf8(program), args));
  std::wstring env = child_environment(options);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  BOOL inherit = FALSE;
  Redirect redirect;
  if (options.output != ChildOutput::inherit) {
    redirect.open(options, program);
    si.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = redirect.input;
    si.StartupInfo.hStdOutput = redirect.output;
    si.StartupInfo.hStdError = redirect.output;
    si.lpAttributeList = redirect.attrs;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (options.output == ChildOutput::discard) flags |= CREATE_NO_WINDOW;
    inherit = TRUE;
  } else {
    si.StartupInfo.cb = sizeof(STARTUPINFOW);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, inherit, flags,
                      env.empty() ? nullptr : env.data(), nullptr, &si.StartupInfo, &pi)) {
    throw_start_error(GetLastError(), program);
  }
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
  return handle_ != nullptr && !wait_for(std::chrono::milliseconds(0)).has_value();
}

void ChildProcess::terminate() {
  if (running()) TerminateProcess(handle_, KILLED_EXIT_CODE);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (!handle_ || exit_code_) return exit_code_;
  DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
  if (WaitForSingleObject(handle_, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  exit_code_ = GetExitCodeProcess(handle_, &code) ? static_cast<int>(code) : -1;
  return exit_code_;
}

bool ChildProcess::interrupt() {
  if (!running()) return false;
  bool sent = false;
  const DWORD pid = static_cast<DWORD>(pid_);
  if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, interrupt_event_name(pid).c_str())) {
    sent = SetEvent(event);
    CloseHandle(event);
  }
  // Programs that only know the console's Ctrl+Break get that as well.
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid) || sent;
}

}  // namespace taldrin
