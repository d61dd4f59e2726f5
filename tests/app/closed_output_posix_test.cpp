// The program's output piped into a reader that has gone away (as with
// `taldrin-tracker --daemon | head -c 10`): echoing a log line must not end
// the program, which still shuts down in order on Ctrl+C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "support/test_env.h"
#include "support/tracker_process.h"

extern char** environ;

namespace taldrin {
namespace {
namespace fs = std::filesystem;

std::string all_logs(const fs::path& appdata) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(appdata / "Taldrin" / "logs", ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    text += out.str();
  }
  return text;
}

TEST(ClosedOutput, LoggingIntoAClosedPipeDoesNotEndTheProgram) {
  testing::TempDir appdata;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // the reader is gone before the first line

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<std::string> env{"APPDATA=" + path_to_utf8(appdata.path())};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("APPDATA=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = path_to_utf8(testing::tracker_program());
  std::string daemon = "--daemon";
  char* argv[] = {program.data(), daemon.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  bool started = false;
  for (int i = 0; i < 600 && !started; ++i) {
    started = all_logs(appdata.path()).find("Start") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(started);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the echo of that line
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace taldrin
