/*
 * Prepares what posix_spawn needs to start a child. The environment is the parent's, with the
 * extra variables overriding it, and pointer arrays over those strings end in a null. Callers open
 * the output descriptor first and hand it to SpawnSetup, which then owns it and any copied pipe
 * ends and closes them when destroyed. The file actions send stdout and stderr to the output, put
 * the pipe ends on 3 and 4, and close every descriptor from the first one not handed over. The
 * attributes reset the signal mask and dispositions, and can give the child its own process group.
 */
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
// This is 5 while CHILD_PIPE_OUT_FD is 4: the lowest number a copy may take without landing on a
// slot that a pipe end is moved onto.
constexpr int ABOVE_CHILD_PIPES = CHILD_PIPE_OUT_FD + 1;

// A close-on-exec copy above 4: dup2 onto 3 and 4 then never overwrites the
// other end, and always clears the flag (dup2 onto itself would not).
int copy_above_pipes(std::intptr_t fd) {
  int copy = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, ABOVE_CHILD_PIPES);
  if (copy < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "Pipe für das Kindprogramm nicht verfügbar");
  }
  return copy;
}

}  // namespace

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::string> env;
  // The pointer itself is checked before the entries are read, so an environ that is null yields
  // no inherited variables.
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // An entry without '=' makes find return npos, so substr keeps the whole text as the name.
    std::string_view name = text.substr(0, text.find('='));
    // An inherited entry whose name matches an extra variable is dropped here and re-added below
    // with the new value. For example, with extra_env {PATH, /x} the parent's PATH entry is
    // skipped and PATH=/x is appended.
    bool replaced = std::any_of(options.extra_env.begin(), options.extra_env.end(),
                                [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.emplace_back(text);
  }
  for (const auto& [name, value] : options.extra_env) env.push_back(name + "=" + value);
  return env;
}

// The pointers stay valid only while `strings` lives and none of its strings is resized.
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
  // Only a real output file is created or appended to; /dev/null is opened for writing as it is.
  int flags = O_WRONLY | O_CLOEXEC | (to_file ? O_CREAT | O_APPEND : 0);
  int fd = ::open(path, flags, OUTPUT_FILE_MODE);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "Ausgabedatei für " + path_to_utf8(exe.filename()) +
                                " konnte nicht geöffnet werden: " + path);
  }
  // If the standard descriptors were closed, open can return 0, 1 or 2. The output is then moved
  // to 3 or above, so that dup2 onto stdout or stderr never targets itself, which would leave
  // close-on-exec set.
  if (fd < FIRST_PRIVATE_FD) {
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    ::close(fd);
    fd = high;
  }
  return fd;
}

SpawnSetup::SpawnSetup(int fd, const ChildOptions& options) : output_fd(fd) {
  // Pipes are handed over only when both ends are given; a single end alone is ignored.
  const bool pipes = options.child_fd3 >= 0 && options.child_fd4 >= 0;
  if (pipes) {
    try {
      pipe_in = copy_above_pipes(options.child_fd3);
      pipe_out = copy_above_pipes(options.child_fd4);
    } catch (...) {
      // The destructor will not run after a throw from the constructor, so the descriptors it
      // already owns are closed here. pipe_out is still -1 then, because its copy is the last step
      // that can throw.
      if (pipe_in >= 0) ::close(pipe_in);
      if (output_fd >= 0) ::close(output_fd);
      throw;
    }
  }
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  }
  if (pipes) {
    posix_spawn_file_actions_adddup2(&actions, pipe_in, CHILD_PIPE_IN_FD);
    posix_spawn_file_actions_adddup2(&actions, pipe_out, CHILD_PIPE_OUT_FD);
  }
  // Descriptors a library opened without close-on-exec must not leak either.
  posix_spawn_file_actions_addclosefrom_np(&actions, pipes ? ABOVE_CHILD_PIPES : FIRST_PRIVATE_FD);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An empty mask and default dispositions for every signal mean the child keeps neither blocked
  // signals nor, for example, an ignored SIGPIPE from this process.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    // Process group 0 makes the child's own pid its group id, so the child and its descendants can
    // be signalled as one group.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
}

SpawnSetup::~SpawnSetup() {
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (output_fd >= 0) ::close(output_fd);
  if (pipe_in >= 0) ::close(pipe_in);
  if (pipe_out >= 0) ::close(pipe_out);
}

}  // namespace taldrin
