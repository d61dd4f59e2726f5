/*
 * Starts, watches and stops child programs with posix_spawn. The constructor resolves the program,
 * builds argv and the environment, and lets SpawnSetup redirect the output and the pipes.
 * running() polls waitpid without blocking and caches the exit code once the child is reaped;
 * wait_for, terminate and interrupt all go through it. A child still running when its ChildProcess
 * is released is reaped by a detached thread.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/posix/child_setup_posix.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr auto WAIT_STEP = std::chrono::milliseconds(5);
// A signal death gives a shell-style exit code: killed by SIGKILL (9) gives 128 + 9 = 137.
constexpr int SIGNAL_EXIT_BASE = 128;

[[noreturn]] void throw_start_error(int err, const fs::path& exe) {
  throw std::system_error(err, std::generic_category(),
                          "Programm konnte nicht gestartet werden: " + path_to_utf8(exe));
}

fs::path resolve(const fs::path& exe) {
  // A path with a folder part, relative or absolute, is used as given; a bare name is looked up on
  // PATH.
  if (exe.has_parent_path()) return exe;
  auto found = find_on_path(exe.native());
  if (!found) throw_start_error(ENOENT, exe);
  return *found;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return SIGNAL_EXIT_BASE + WTERMSIG(status);
  return -1;
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until this process ends.
  }
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& exe, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  for (const auto& arg : args) {
    // An argument with an embedded NUL would be cut short in the C strings that exec receives, so
    // it is refused.
    if (arg.find('\0') != std::string::npos) throw_start_error(EINVAL, exe);
  }
  const fs::path program = resolve(exe);
  std::vector<std::string> argv{program.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = child_environment(options);
  auto argv_ptrs = exec_pointers(argv);
  auto env_ptrs = exec_pointers(env);

  // open_output runs before SpawnSetup takes ownership of its descriptor, and SpawnSetup closes
  // that descriptor itself if it throws.
  SpawnSetup setup(open_output(options, program), options);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv_ptrs.data(),
                          env_ptrs.data());
  if (err != 0) throw_start_error(err, program);
  pid_ = pid;
}

ChildProcess::~ChildProcess() { release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), exit_code_(std::exchange(other.exit_code_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    exit_code_ = std::exchange(other.exit_code_, {});
  }
  return *this;
}

void ChildProcess::release() noexcept {
  // A running child is handed to a background waiter, while one that has finished was already
  // reaped by running(). A pid of 0 marks a moved-from object.
  if (pid_ > 0 && running()) reap_in_background(pid_);
  pid_ = 0;
  exit_code_.reset();
}

bool ChildProcess::running() {
  if (pid_ <= 0 || exit_code_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r < 0 && errno == EINTR) return true;
  // If waitpid fails, for example with ECHILD, the child is marked as ended with code -1, so it is
  // not polled again.
  exit_code_ = r == pid_ ? exit_code_of(status) : -1;
  return false;
}

void ChildProcess::terminate() {
  // Only while the child is not reaped: its number cannot belong to anyone else.
  if (!running()) return;
  // The whole group is killed first, which also reaches the child's own children when it has its
  // own process group. Without one, kill on -pid fails and only the child is killed.
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // Polls every 5 ms; a zero timeout still checks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  return exit_code_;
}

bool ChildProcess::interrupt() { return running() && ::kill(pid_, SIGINT) == 0; }

}  // namespace taldrin
