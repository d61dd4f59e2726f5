// What /proc shows of running games: Steam's reaper, Wine's loaders with the
// Windows path of their game, and native programs, read from a fake /proc.
#include "platform/posix/process_scan_posix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

using Args = std::vector<std::string>;

TEST(ProcessScan, ReaperAppId) {
  struct Case {
    Args args;
    std::optional<std::string> expected;
  };
  // Only the first case names an app; AppId=0, an AppId after "--", one without SteamLaunch, an
  // empty id and a non-numeric id all give nullopt.
  const Case cases[] = {
      {{"/h/.local/share/Steam/ubuntu12_32/reaper", "SteamLaunch", "AppId=1145360", "--", "/p/proton", "run"},
       "1145360"},
      {{"reaper", "SteamLaunch", "AppId=0", "--", "x"}, std::nullopt},
      {{"reaper", "SteamLaunch", "--", "AppId=70"}, std::nullopt},
      {{"reaper", "AppId=70", "--"}, std::nullopt},
      {{"reaper", "SteamLaunch", "AppId=", "--"}, std::nullopt},
      {{"reaper", "SteamLaunch", "AppId=7x", "--"}, std::nullopt},
      // The whole command line as one field (not split) names no app.
      {{"reaper SteamLaunch AppId=70 -- x"}, std::nullopt},
  };
  // args[0] labels a failing case; every case has at least one argument.
  for (const Case& c : cases) EXPECT_EQ(_reaper_app_id(c.args), c.expected) << c.args[0];
}

TEST(ProcessScan, WineGameArgument) {
  struct Case {
    Args args;
    std::optional<std::string> expected;
  };
  // Leading loaders are skipped and ".EXE" matches regardless of case; an empty first argument or
  // a non-path argument ends the search with nullopt.
  const Case cases[] = {
      {{"Z:\\home\\deck\\Game\\Game.exe", "-dx11"}, "Z:\\home\\deck\\Game\\Game.exe"},
      {{"/usr/bin/wine64", "C:\\Games\\x.EXE"}, "C:\\Games\\x.EXE"},
      {{"/opt/wine/bin/wine64-preloader", "/opt/wine/bin/wine64", "game.exe"}, "game.exe"},
      {{"/usr/bin/wine", "--version"}, std::nullopt},
      {{"winecfg"}, std::nullopt},
      {{}, std::nullopt},
      {{"", "Z:\\x.exe"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(_wine_game_argument(c.args), c.expected);
}

TEST(ProcessScan, WindowsPathsBecomeLinuxPaths) {
  testing::TempDir temp;
  const fs::path prefix = temp.path() / "pfx";
  const fs::path card = temp.path() / "card";
  fs::create_directories(prefix / "drive_c" / "Games");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directories(card / "Library");
  // c: is a relative link into drive_c and d: points outside the prefix, so the expected paths are
  // canonical link targets rather than dosdevices paths.
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_directory_symlink(card, prefix / "dosdevices" / "d:");
  // Canonicalised because the temp folder itself may lie behind a link.
  const std::string real_prefix = fs::canonical(prefix).string(), real_card = fs::canonical(card).string();
  struct Case {
    std::string windows;
    std::string prefix, cwd;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Z:\\home\\deck\\Game.exe", "", "", "/home/deck/Game.exe"},
      {"z:/home/deck/Game.exe", "", "", "/home/deck/Game.exe"},
      {"\\\\?\\Z:\\opt\\g.exe", "", "", "/opt/g.exe"},
      {"C:\\Games\\x.exe", prefix.string(), "", real_prefix + "/drive_c/Games/x.exe"},
      {"d:\\Library\\Hades\\Hades.exe", prefix.string(), "", real_card + "/Library/Hades/Hades.exe"},
      {"C:\\Games\\x.exe", "", "", std::nullopt},
      {".\\bin\\game.exe", "", real_card + "/Library", real_card + "/Library/bin/game.exe"},
      {"game.exe", "", "", std::nullopt},
      {"\\Games\\x.exe", prefix.string(), "/", std::nullopt},
      {"/usr/games/native.exe", "", "", "/usr/games/native.exe"},
  };
  // The Windows path labels any failing case.
  for (const Case& c : cases) EXPECT_EQ(_wine_unix_path(c.windows, c.prefix, c.cwd), c.expected) << c.windows;
}

// A fake /proc entry: the exe link and, where given, cmdline, environ, cwd.
struct FakeProcess {
  // The folder name under proc; a non-numeric one such as "self" must be skipped by the scan.
  std::string pid;
  std::string exe;
  Args cmdline;
  Args environ_entries;
  std::string cwd;
};

// Each field is followed by a zero, like /proc's cmdline and environ.
std::string zero_joined(const Args& fields) {
  std::string out;
  for (const std::string& f : fields) out += f + '\0';
  return out;
}

void write_fake_proc(const fs::path& proc, const std::vector<FakeProcess>& processes) {
  for (const FakeProcess& p : processes) {
    fs::create_directories(proc / p.pid);
    // An empty field leaves that file or link out, as for process 41, which has no exe link.
    if (!p.exe.empty()) fs::create_symlink(p.exe, proc / p.pid / "exe");
    if (!p.cmdline.empty()) testing::write_bytes(proc / p.pid / "cmdline", zero_joined(p.cmdline));
    if (!p.environ_entries.empty()) testing::write_bytes(proc / p.pid / "environ", zero_joined(p.environ_entries));
    if (!p.cwd.empty()) fs::create_directory_symlink(p.cwd, proc / p.pid / "cwd");
  }
}

TEST(ProcessScan, FakeProcShowsEachKindOfProcess) {
  testing::TempDir temp;
  const fs::path game_dir = temp.path() / "Heroic" / "Celeste";
  fs::create_directories(game_dir);
  const std::string real_game_dir = fs::canonical(game_dir).string();
  const std::string proton = "/deck-lib/steamapps/common/Proton 9.0/files/bin/wine64-preloader";
  // Process 21 is a reaper without an AppId, 31 runs a relative game from a real cwd, 32 has a gog
  // source and only HOME, and 40 is native, so its SteamAppId is never read.
  write_fake_proc(temp.path() / "proc",
                  {
                      {"1", "/usr/lib/systemd/systemd", {}, {}, ""},
                      {"20", "/steam/ubuntu12_32/reaper", {"/steam/ubuntu12_32/reaper", "SteamLaunch", "AppId=620", "--", "x"}, {}, ""},
                      {"21", "/steam/ubuntu12_32/reaper", {"/steam/ubuntu12_32/reaper", "--version"}, {}, ""},
                      {"30", proton, {"Z:\\deck-lib\\steamapps\\common\\Portal 2\\portal2.exe", "-novid"},
                       {"SteamAppId=620", "WINEPREFIX=/deck-lib/steamapps/compatdata/620/pfx"}, ""},
                      {"31", "/usr/bin/wine64-preloader", {"Celeste.exe"},
                       {"HEROIC_APP_NAME=Sugar", "HEROIC_APP_SOURCE=epic", "SteamAppId=0"}, real_game_dir},
                      {"32", "/usr/bin/wine", {"/usr/bin/wine", "C:\\windows\\system32\\services.exe"},
                       {"HEROIC_APP_NAME=1207658924", "HEROIC_APP_SOURCE=gog", "HOME=/home/deck"}, ""},
                      {"40", "/games/native/bin/game", {"game"}, {"SteamAppId=70"}, ""},
                      {"41", "", {"no exe link"}, {}, ""},
                      {"self", "/usr/bin/bash", {}, {}, ""},
                  });
  // Each process as one line, so the lists compare whatever /proc's order.
  auto lines_of = [](const std::vector<ProcessClues>& processes) {
    std::vector<std::string> lines;
    for (const ProcessClues& p : processes) {
      // Fields missing from a process still appear empty, so a lost or extra clue changes the
      // line.
      std::string line = "app=" + p.steam_app_id + " heroic=" + p.heroic_app_name + " env=" + p.env_steam_app_id;
      for (const std::string& path : p.paths) line += " path=" + path;
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // Fields run steam app id, paths, Heroic name, environment app id. Reaper 21, process 41 and
  // "self" give nothing; 31's SteamAppId=0 and 32's gog name are dropped, and 32's C: path goes
  // through HOME's .wine.
  const std::vector<ProcessClues> expected = {
      {"", {"/usr/lib/systemd/systemd"}, "", ""},
      {"620", {}, "", ""},
      {"", {"/deck-lib/steamapps/common/Portal 2/portal2.exe"}, "", "620"},
      {"", {real_game_dir + "/Celeste.exe"}, "Sugar", ""},
      {"", {"/home/deck/.wine/dosdevices/c:/windows/system32/services.exe"}, "", ""},
      {"", {"/games/native/bin/game"}, "", ""},
  };
  EXPECT_EQ(lines_of(_running_processes_in((temp.path() / "proc").string())), lines_of(expected));
  // A root that cannot be opened yields an empty list rather than an error.
  EXPECT_TRUE(_running_processes_in((temp.path() / "no-proc").string()).empty());
}

// The exe paths one scan shows, in order.
std::vector<std::string> exe_paths(ProcReader& reader) {
  std::vector<std::string> paths;
  for (const ProcessClues& p : reader.scan())
    for (const std::string& path : p.paths) paths.push_back(path);
  // Sorted so that readdir's order does not matter.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The reader keeps what it read, but never past what a player would notice:
// a launcher that execs into its game, a process number taken by another
// program, a process that ended.
TEST(ProcessScan, AReaderKeepsUpWithExecReuseAndEnd) {
  enum class Change { exec, reuse, end };
  struct Case {
    const char* what;
    unsigned scans_before;  // scans that saw the process before the change
    Change change;
    unsigned scans_to_notice;
  };
  // A late exec must show within 8 scans, the reread period; a reused number shows at once through
  // its new inode, and an ended process through its absence.
  const Case cases[] = {
      {"a young launcher execs into its game", 1, Change::exec, 1},
      {"a process execs late in its life", PROCESS_YOUNG_SCANS + 3, Change::exec, PROCESS_REREAD_SCANS},
      {"its number goes to another program", PROCESS_YOUNG_SCANS + 3, Change::reuse, 1},
      {"it ends", PROCESS_YOUNG_SCANS + 3, Change::end, 1},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path proc = temp.path() / "proc";
    // systemd never changes and stays in every expected list, marking the unchanged processes.
    write_fake_proc(proc, {{"1", "/usr/lib/systemd/systemd", {}, {}, ""}, {"57", "/bin/bash", {}, {}, ""}});
    ProcReader reader(proc.string());
    for (unsigned i = 0; i < c.scans_before; ++i) {
      // This loop also covers the young scans, each of which rereads both processes.
      ASSERT_EQ(exe_paths(reader), (std::vector<std::string>{"/bin/bash", "/usr/lib/systemd/systemd"})) << c.what;
    }
    std::vector<std::string> expected = {"/games/hades/hades", "/usr/lib/systemd/systemd"};
    if (c.change == Change::exec) {
      // The folder and its inode stay the same, so only a due reread reveals the new exe.
      fs::remove(proc / "57" / "exe");
      fs::create_symlink("/games/hades/hades", proc / "57" / "exe");
    } else if (c.change == Change::reuse) {
      // Both folders exist at once, so the new one cannot have the old inode.
      write_fake_proc(proc, {{"new", "/games/hades/hades", {}, {}, ""}});
      fs::remove_all(proc / "57");
      // Renaming gives 57 the inode of the new folder, which differs from the old one.
      fs::rename(proc / "new", proc / "57");
    } else {
      fs::remove_all(proc / "57");
      expected = {"/usr/lib/systemd/systemd"};
    }
    bool noticed = false;
    // Stops at the first scan that shows the change.
    for (unsigned i = 0; i < c.scans_to_notice && !noticed; ++i) noticed = exe_paths(reader) == expected;
    EXPECT_TRUE(noticed) << c.what << ": not noticed within " << c.scans_to_notice << " scans";
  }
}

}  // namespace
}  // namespace taldrin
