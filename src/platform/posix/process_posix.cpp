#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/text.h"

extern char** environ;

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr auto WAIT_STEP = std::chrono::milliseconds(5);
constexpr int SIGNAL_EXIT_BASE = 128;
constexpr int FIRST_PRIVATE_FD = 3;  // everything above stdin, stdout and stderr
constexpr const char* NULL_DEVICE = "/dev/null";
constexpr mode_t OUTPUT_FILE_MODE = 0644;

[[noreturn]] void throw_start_error(int err, const fs::path& exe) {
  throw std::system_error(err, std::generic_category(),
                          "Programm konnte nicht gestartet werden: " + path_to_utf8(exe));
}

fs::path resolve(const fs::path& exe) {
  if (exe.has_parent_path()) return exe;
  auto found = find_on_path(exe.native());
  if (!found) throw_start_error(ENOENT, exe);
  return *found;
}

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = std::any_of(options.extra_env.begin(), options.extra_env.end(),
                                [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.emplace_back(text);
  }
  for (const auto& [name, value] : options.extra_env) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A descriptor for the child's output, close-on-exec in the parent and above
// the three standard ones (so that dup2 in the child always clears that flag).
int open_output(const ChildOptions& options, const fs::path& exe) {
  if (options.output == ChildOutput::inherit) return -1;
  const bool to_file = options.output == ChildOutput::file;
  const char* path = to_file ? options.output_file.c_str() : NULL_DEVICE;
  int flags = O_WRONLY | O_CLOEXEC | (to_file ? O_CREAT | O_APPEND : 0);
  int fd = ::open(path, flags, OUTPUT_FILE_MODE);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "Ausgabedatei für " + path_to_utf8(exe.filename()) +
                                " konnte nicht geöffnet werden: " + path);
  }
  if (fd < FIRST_PRIVATE_FD) {
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    ::close(fd);
    fd = high;
  }
  return fd;
}

// The file actions and attributes of one start, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int output_fd;

  explicit SpawnSetup(int fd) : output_fd(fd) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (output_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    }
    // Descriptors a library opened without close-on-exec must not leak either.
    posix_spawn_file_actions_addclosefrom_np(&actions, FIRST_PRIVATE_FD);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (output_fd >= 0) ::close(output_fd);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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
    if (arg.find('\0') != std::string::npos) throw_start_error(EINVAL, exe);
  }
  const fs::path program = resolve(exe);
  std::vector<std::string> argv{program.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = child_environment(options);
  auto argv_ptrs = pointers(argv);
  auto env_ptrs = pointers(env);

  SpawnSetup setup(open_output(options, program));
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
  exit_code_ = r == pid_ ? exit_code_of(status) : -1;
  return false;
}

void ChildProcess::terminate() {
  // Only while the child is not reaped: its number cannot belong to anyone else.
  if (!running()) return;
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  return exit_code_;
}

bool ChildProcess::interrupt() { return running() && ::kill(pid_, SIGINT) == 0; }

}  // namespace taldrin
