#include "platform/process.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/stand_in.h"
#include "support/test_env.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_stand_in_runs;
using testing::stand_in_exe;

// Only an upper bound for waits that should end early; it keeps a hung child from stalling the
// test forever.
constexpr auto LONG_WAIT = std::chrono::milliseconds(30000);

// Stand-in options: record into `record` and act in `mode`.
ChildOptions stand_in_options(const fs::path& record, const std::string& mode,
                              const fs::path& release = {}) {
  ChildOptions options;
  // All three variables are set for every run, and extra_env replaces same-named variables, so a
  // value left in the test's own environment cannot reach the child.
  options.extra_env = {{"TALDRIN_STAND_IN_OUT", path_to_utf8(record)},
                       {"TALDRIN_STAND_IN_MODE", mode},
                       {"TALDRIN_STAND_IN_RELEASE", path_to_utf8(release)}};
  return options;
}

TEST(ChildProcess, PassesArgumentsUnchangedAndReportsTheExitCode) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "runs.txt";
  // Quoting edge cases: an empty argument, spaces, embedded quotes, trailing backslashes,
  // backslashes before a quote, shell metacharacters, non-ASCII UTF-8 and variable syntax. The
  // child must receive each one byte for byte.
  const std::vector<std::string> args = {
      "plain", "", "two words", "say \"hi\"", "C:\\Program Files\\", "a\\\\b c", "back\\\"quote",
      "--app=http://127.0.0.1:1/?a=1&b=2|x%PATH%", "Grüße — ok", "'single'", "$HOME"};
  auto options = stand_in_options(record, "exit");
  options.extra_env.emplace_back("TALDRIN_STAND_IN_EXIT", "7");
  ChildProcess child(stand_in_exe(), args, options);
  EXPECT_EQ(child.wait_for(LONG_WAIT), 7);
  EXPECT_FALSE(child.running());
  auto runs = read_stand_in_runs(record);
  ASSERT_EQ(runs.size(), 1u);
  // A matching pid shows that the record came from this very child and not from some other run.
  EXPECT_EQ(runs[0].pid, child.pid());
  EXPECT_EQ(runs[0].args, args);
}

TEST(ChildProcess, StartFailureThrowsWithTheProgramNamed) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "fehlt.exe";
  const fs::path not_program = dir.path() / "text.exe";
  testing::write_bytes(not_program, "kein Programm");
  // Three kinds of failure: a path that does not exist, an existing file that is not a program,
  // and a bare name that the PATH search cannot find.
  for (const fs::path& exe : {missing, not_program, fs::path("taldrin-gibt-es-nicht")}) {
    try {
      ChildProcess child(exe, {});
      ADD_FAILURE() << "started " << exe;
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find("konnte nicht gestartet werden"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(path_to_utf8(exe.filename())), std::string::npos);
    }
  }
}

TEST(ChildProcess, OutputGoesToTheFileAfterWhatIsThere) {
  testing::TempDir dir;
  const fs::path log = dir.path() / "ausgabe.txt";
  testing::write_bytes(log, "vorher\n");
  auto options = stand_in_options(dir.path() / "runs.txt", "print");
  options.output = ChildOutput::file;
  options.output_file = log;
  ChildProcess child(stand_in_exe(), {}, options);
  ASSERT_EQ(child.wait_for(LONG_WAIT), 0);
  std::string text = testing::read_bytes(log);
  // rfind at position 0 checks that the old content still opens the file, so the output was
  // appended and did not overwrite it.
  EXPECT_EQ(text.rfind("vorher\n", 0), 0u);
  EXPECT_NE(text.find("out"), std::string::npos);
  EXPECT_NE(text.find("err"), std::string::npos);
}

TEST(ChildProcess, TerminateEndsAWaitingChild) {
  testing::TempDir dir;
  ChildProcess child(stand_in_exe(), {}, stand_in_options(dir.path() / "runs.txt", "wait"));
  EXPECT_TRUE(child.running());
  // A zero timeout only polls, giving nullopt while the child still waits.
  EXPECT_EQ(child.wait_for(0ms), std::nullopt);
  child.terminate();
  EXPECT_TRUE(child.wait_for(LONG_WAIT).has_value());
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(testing::process_alive(child.pid()));
  child.terminate();  // a second time on an ended child does nothing
}

TEST(ChildProcess, InterruptLetsTheChildStopByItself) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "runs.txt";
  ChildProcess child(stand_in_exe(), {}, stand_in_options(record, "wait"));
  // The child must have installed its handler before the interrupt comes.
  ASSERT_TRUE(testing::wait_until([&] { return read_stand_in_runs(record).size() == 1; }));
  ASSERT_TRUE(child.interrupt());
  EXPECT_EQ(child.wait_for(LONG_WAIT), 3);
  EXPECT_TRUE(read_stand_in_runs(record).at(0).interrupted);
  // Once the child has ended there is nothing to deliver, so interrupt reports false.
  EXPECT_FALSE(child.interrupt());
}

TEST(ChildProcess, MovedObjectKeepsTheChild) {
  testing::TempDir dir;
  const fs::path release = dir.path() / "los";
  // This child waits until the release file exists, which keeps it alive across the move.
  ChildProcess first(stand_in_exe(), {}, stand_in_options(dir.path() / "runs.txt", "wait", release));
  const int pid = first.pid();
  ChildProcess second = std::move(first);
  EXPECT_EQ(second.pid(), pid);
  // The moved-from object no longer holds the child and reports it as not running.
  EXPECT_FALSE(first.running());
  EXPECT_TRUE(second.running());
  testing::write_bytes(release, "");
  EXPECT_EQ(second.wait_for(LONG_WAIT), 0);
}

TEST(RunCommand, ReturnsTheExitCodeOrKillsOnTimeOut) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "runs.txt";
  // run_command takes no options, so the child inherits its configuration from this process's
  // environment; the nested scopes keep each variable to one run.
  testing::ScopedEnv out("TALDRIN_STAND_IN_OUT", path_to_utf8(record));
  {
    testing::ScopedEnv code("TALDRIN_STAND_IN_EXIT", "5");
    EXPECT_EQ(run_command(stand_in_exe(), {"x"}, LONG_WAIT), 5);
  }
  {
    testing::ScopedEnv mode("TALDRIN_STAND_IN_MODE", "wait");
    // The timeout is shorter than the child's wait, so run_command kills it and gives nullopt.
    EXPECT_EQ(run_command(stand_in_exe(), {"y"}, 2000ms), std::nullopt);
  }
  // The waiting run may have been killed before it could record itself.
  auto runs = read_stand_in_runs(record);
  ASSERT_GE(runs.size(), 1u);
  // The first record is the run that exited with 5; any further record belongs to the killed run,
  // which must not have exited and must be gone.
  EXPECT_TRUE(runs[0].exited);
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_FALSE(runs[i].exited);
    EXPECT_FALSE(testing::process_alive(runs[i].pid));
  }
  // A missing program throws inside run_command, which catches the error and gives nullopt.
  EXPECT_EQ(run_command(dir.path() / "fehlt", {}, LONG_WAIT), std::nullopt);
}

TEST(FindOnPath, SearchesThePathInOrder) {
  testing::TempDir dir;
  const fs::path first = dir.path() / "eins";
  const fs::path second = dir.path() / "zwei";
#ifdef _WIN32
  const std::string ext = ".exe";
  const char sep = ';';
#else
  const std::string ext;
  const char sep = ':';
#endif
  fs::create_directories(first);
  fs::create_directories(second);
  fs::copy_file(stand_in_exe(), second / ("tool" + ext));
  fs::copy_file(stand_in_exe(), second / ("both" + ext));
  fs::copy_file(stand_in_exe(), first / ("both" + ext));
  // The doubled separator leaves an empty PATH entry between the two folders. "tool" exists only
  // in the second folder; "both" exists in each, and the earlier folder wins.
  testing::ScopedEnv path("PATH", path_to_utf8(first) + sep + sep + path_to_utf8(second));
  EXPECT_EQ(find_on_path("tool"), second / ("tool" + ext));
  EXPECT_EQ(find_on_path("both"), first / ("both" + ext));
  EXPECT_EQ(find_on_path("fehlt"), std::nullopt);
  EXPECT_EQ(find_on_path(""), std::nullopt);
}

TEST(CurrentExecutable, IsTheRunningTestProgram) {
  EXPECT_EQ(current_executable().parent_path(), testing::binary_dir());
  EXPECT_EQ(current_executable().stem(), "taldrin_tests");
}

}  // namespace
}  // namespace taldrin
