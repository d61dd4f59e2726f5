// What a child process is started with on Linux: its environment, the
// descriptor its output goes to, and the spawn settings (own process group,
// default signal handling, no descriptor beyond the standard three).
#pragma once
#include <signal.h>
#include <spawn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace taldrin {

constexpr int FIRST_PRIVATE_FD = 3;  // everything above stdin, stdout and stderr
constexpr int CHILD_PIPE_IN_FD = 3;  // the pipe end a child reads from
constexpr int CHILD_PIPE_OUT_FD = 4; // the pipe end a child writes to

// The parent's environment with the extra variables set or replaced.
std::vector<std::string> child_environment(const ChildOptions& options);

// Pointers into `strings` followed by a null, as exec wants them.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// A descriptor for the child's output (-1 to inherit), close-on-exec in the
// parent and above the standard three, so dup2 in the child clears the flag.
// Throws std::system_error when the file cannot be opened.
int open_output(const ChildOptions& options, const std::filesystem::path& exe);

// The file actions and attributes of one start; owns the output descriptor
// and the copies of the pipe ends it hands over.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int output_fd;
  int pipe_in = -1;
  int pipe_out = -1;

  // Throws std::system_error when the pipe ends cannot be copied.
  SpawnSetup(int fd, const ChildOptions& options);
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace taldrin
