#include "platform/posix/child_setup_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "common/text.h"

extern char** environ;

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* NULL_DEVICE = "/dev/null";
constexpr mode_t OUTPUT_FILE_MODE = 0644;

}  // namespace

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

std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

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

SpawnSetup::SpawnSetup(int fd) : output_fd(fd) {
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

SpawnSetup::~SpawnSetup() {
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (output_fd >= 0) ::close(output_fd);
}

}  // namespace taldrin
