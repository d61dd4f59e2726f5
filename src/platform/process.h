// Child processes: the window and Epic sign-in processes, browsers, the
// restart after an update, "taskkill", and the built programs that tests
// start. A child never inherits the parent's handles or descriptors (apart
// from an output file asked for), and runs in a process group of its own so
// that it can be stopped together with what it started.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace taldrin {

// Where the child's standard output and standard error go.
enum class ChildOutput {
  inherit,  // the parent's own (the default)
  discard,  // the null device; on Windows the child also gets no console window
  file,     // appended to ChildOptions::output_file, created when missing
};

struct ChildOptions {
  ChildOutput output = ChildOutput::inherit;
  std::filesystem::path output_file;
  // Set or replaced in the child's copy of the parent's environment.
  std::vector<std::pair<std::string, std::string>> extra_env;
  // Two pipe ends (descriptors on Linux, HANDLEs on Windows) that the child
  // gets as its descriptors 3 and 4, and nothing else beyond the standard
  // three; on Windows through the C runtime's descriptor block. -1: none.
  std::intptr_t child_fd3 = -1;
  std::intptr_t child_fd4 = -1;
  // False keeps the child in the parent's process group (Linux), so that
  // ending the parent's group ends the child as well.
  bool own_process_group = true;
};

// One started child process. Destroying the object neither waits for the
// child nor stops it; the child lives on by itself (on Linux it is reaped in
// the background once it ends, so it never lingers as a zombie). An object is
// used by one thread at a time.
class ChildProcess {
 public:
  // Starts `exe` with `args` (UTF-8; the program's own name is added in
  // front). A bare name without folder is searched on the PATH. Throws
  // std::system_error with a German text naming the program when the start
  // fails. On Windows batch files are refused: cmd.exe would read the
  // arguments as commands.
  ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
               const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool running();
  // Ends the child by force: SIGKILL to its process group on Linux,
  // TerminateProcess on Windows. Nothing happens once it has ended.
  void terminate();
  // Waits at most `timeout`; the exit code, or nullopt while it still runs.
  // On Linux a child ended by a signal reports 128 + the signal number.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  // Asks the child to stop as Ctrl+C would: SIGINT on Linux; on Windows the
  // child's interrupt event (see wait_for_interrupt) and Ctrl+Break to its
  // process group. False when nothing could be delivered, e.g. because the
  // child does not listen yet.
  bool interrupt();

 private:
  void release() noexcept;

  int pid_ = 0;
  std::optional<int> exit_code_;
#ifdef _WIN32
  void* handle_ = nullptr;
#endif
};

// The path of the running program.
std::filesystem::path current_executable();

// Searches the PATH for a program (on Windows also with each extension of
// PATHEXT). The current folder is not searched unless the PATH names it.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// Runs a program to its end with its output dropped. Returns its exit code;
// nullopt when it could not be started or ran longer than `timeout`, in
// which case it is killed.
std::optional<int> run_command(const std::filesystem::path& exe,
                               const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout);

// Ends the child and every process it started, by force, and waits at most
// `wait_limit` for the child. On Windows "taskkill /T /F" (from the system
// folder, at most `command_limit`) ends the tree, then the child itself is
// terminated; on Linux its process group is killed. Failures are ignored.
void kill_process_tree(ChildProcess& child, std::chrono::milliseconds command_limit,
                       std::chrono::milliseconds wait_limit);

}  // namespace taldrin
