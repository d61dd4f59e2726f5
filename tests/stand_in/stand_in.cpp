// Stand-in for a browser, xdg-open or the program's own executable in tests.
// It appends what it was started with to the file named by TALDRIN_STAND_IN_OUT
// ("start PID", one "arg:TEXT" line per argument, "key:TEXT" with the
// inherited TALDRIN_CONTROL_KEY when set, later "exit PID" or
// "interrupted PID") and then acts by TALDRIN_STAND_IN_MODE:
//   exit (default)  exit at once with the code in TALDRIN_STAND_IN_EXIT
//   wait            wait until the file TALDRIN_STAND_IN_RELEASE exists
//   tree            start a copy of itself in "wait" mode, then wait
//   print           write "out" to stdout and "err" to stderr, then exit
//   fds             (Linux) also record every open descriptor as "fd:N"
// It never waits longer than a few minutes (TALDRIN_STAND_IN_MINUTES, for a
// game that must run longer), so a forgotten one goes away.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/interrupt_event.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

constexpr auto POLL_STEP = std::chrono::milliseconds(10);
constexpr auto LONGEST_WAIT = std::chrono::minutes(3);
constexpr int INTERRUPTED_EXIT = 3;

volatile std::sig_atomic_t g_interrupted = 0;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

#ifdef _WIN32
int own_pid() { return static_cast<int>(GetCurrentProcessId()); }

void append(const std::string& text) {
  const char* out = std::getenv("TALDRIN_STAND_IN_OUT");
  if (!out) return;
  int n = MultiByteToWideChar(CP_UTF8, 0, out, -1, nullptr, 0);
  std::wstring path(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, out, -1, path.data(), n);
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

BOOL WINAPI on_console_event(DWORD) {
  g_interrupted = 1;
  return TRUE;
}

HANDLE g_interrupt_event = nullptr;

void watch_interrupts() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  g_interrupt_event = CreateEventW(nullptr, TRUE, FALSE,
                                   taldrin::interrupt_event_name(GetCurrentProcessId()).c_str());
}

bool asked_to_stop() {
  if (g_interrupt_event && WaitForSingleObject(g_interrupt_event, 0) == WAIT_OBJECT_0) g_interrupted = 1;
  return g_interrupted;
}

void start_grandchild() {
  SetEnvironmentVariableW(L"TALDRIN_STAND_IN_MODE", L"wait");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" grandchild";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

std::string open_descriptors() { return {}; }
#else

int own_pid() { return static_cast<int>(getpid()); }

void append(const std::string& text) {
  const char* out = std::getenv("TALDRIN_STAND_IN_OUT");
  if (!out) return;
  int fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] auto n = write(fd, text.data(), text.size());
  close(fd);
}

void on_signal(int) { g_interrupted = 1; }

void watch_interrupts() { std::signal(SIGINT, on_signal); }

bool asked_to_stop() { return g_interrupted; }

void start_grandchild() {
  setenv("TALDRIN_STAND_IN_MODE", "wait", 1);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char arg[] = "grandchild";
  char* argv[] = {self.data(), arg, nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
}

std::string open_descriptors() {
  std::string out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    out += "fd:" + entry.path().filename().string() + "\n";
  }
  return out;
}
#endif

void wait_for_release() {
  const std::string release = env_or("TALDRIN_STAND_IN_RELEASE", "");
  const int minutes = std::atoi(env_or("TALDRIN_STAND_IN_MINUTES", "0").c_str());
  const auto deadline =
      std::chrono::steady_clock::now() + (minutes > 0 ? std::chrono::minutes(minutes) : LONGEST_WAIT);
  while (!asked_to_stop() && std::chrono::steady_clock::now() < deadline) {
    if (!release.empty() && std::filesystem::exists(release)) return;
    std::this_thread::sleep_for(POLL_STEP);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = env_or("TALDRIN_STAND_IN_MODE", "exit");
  const std::string pid = std::to_string(own_pid());
  watch_interrupts();
  std::string record = "start " + pid + "\n";
  for (const auto& arg : stand_in::program_arguments(argc, argv)) record += "arg:" + arg + "\n";
  if (const char* key = std::getenv("TALDRIN_CONTROL_KEY")) record += std::string("key:") + key + "\n";
  if (mode == "fds") record += open_descriptors();
  append(record);

  if (mode == "print") {
    std::fputs("out\n", stdout);
    std::fputs("err\n", stderr);
  }
  if (mode == "tree") start_grandchild();
  if (mode == "wait" || mode == "tree") wait_for_release();
  if (g_interrupted) {
    append("interrupted " + pid + "\n");
    return INTERRUPTED_EXIT;
  }
  append("exit " + pid + "\n");
  return std::atoi(env_or("TALDRIN_STAND_IN_EXIT", "0").c_str());
}
