/*
 * Tests detect_running on hand-made edge cases, on the running test program itself, on process
 * clues, and on random data against plain_walk, a reference that walks the whole inventory for
 * each path. plain_walk states the rule directly: lower the path, take the first inventory folder
 * in insertion order whose key is followed by a separator, and count it only when its normalised
 * title is in the library.
 */
#include "discovery/detect_running.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "common/text.h"
#include "discovery/normalize.h"
#include "discovery/path_form.h"
#include "discovery/unicode_text.h"
#include "platform/path_style.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

// "c:|games|x" written with this platform's separator.
std::string p(std::string path) {
  std::replace(path.begin(), path.end(), '|', PATH_SEPARATOR);
  return path;
}

// Insertion order matters here: c:|lib|common comes before its nested folder, so it is the first
// holder of paths inside both, and its title is outside the library.
GameInventory edge_inventory() {
  GameInventory games;
  games.set(p("c:|games|x"), {"X Game", "steam"});
  games.set(p("c:|games|game"), {"Game", "steam"});
  games.set(p("c:|lib|common"), {"Hidden Tool", "steam"});
  games.set(p("c:|lib|common|nested"), {"Nested", "steam"});
  games.set(p("d:|epic|x"), {"X Game\u2122", "epic"});
  games.set(p("c:|games|zeta"), {"Zeta", "steam"});
  games.set(p("c:|games|alpha"), {"alpha", "epic"});
  games.set(p("c:|games|notowned"), {"Not Owned", "steam"});
  return games;
}

// Normalised titles. The steam and epic X Game entries both count under "x game", as the
// steam-then-epic cases expect, while "hidden tool" and "not owned" are left out.
const std::set<std::string> EDGE_LIBRARY = {"x game", "game", "nested", "zeta", "alpha"};

struct DetectCase {
  const char* what;
  std::vector<std::string> procs;
  std::vector<InstalledGame> expected;
};

// "Code point order" puts "Zeta" before "alpha" because 'Z' is 0x5A and 'a' is 0x61. "The folder
// itself" and "c:|games" fail because no separator follows a key.
TEST(DetectRunning, EdgeCases) {
  const InstalledGame x_steam{"X Game", "steam"}, x_epic{"X Game\u2122", "epic"};
  std::vector<DetectCase> cases = {
      {"no processes", {}, {}},
      {"directly inside, other letter case", {p("C:|Games|X|x.exe")}, {x_steam}},
      {"several folders deeper", {p("c:|games|x|bin|win64|x.exe")}, {x_steam}},
      {"the folder itself", {p("c:|games|x")}, {}},
      {"a longer folder name", {p("c:|games|game2|run.exe")}, {}},
      {"\"/\" right after the folder", {p("c:|games|x/x.exe")}, {x_steam}},
      {"two processes of one game", {p("c:|games|x|a.exe"), p("c:|games|x|b.exe")}, {x_steam}},
      {"steam then epic: the later wins", {p("c:|games|x|x.exe"), p("d:|epic|x|x.exe")}, {x_epic}},
      {"epic then steam: the later wins", {p("d:|epic|x|x.exe"), p("c:|games|x|x.exe")}, {x_steam}},
      {"an earlier folder outside the library hides nested ones", {p("c:|lib|common|nested|n.exe")}, {}},
      {"installed, running, not in the library", {p("c:|games|notowned|n.exe")}, {}},
      {"code point order", {p("c:|games|alpha|a.exe"), p("c:|games|zeta|z.exe")}, {{"Zeta", "steam"}, {"alpha", "epic"}}},
      {"not in any folder", {p("c:|other|x.exe"), "", p("c:|games")}, {}},
  };
  // Only with a backslash separator does '/' differ from the key's own separator, and a '/' counts
  // only right after the folder, not inside it.
  if (PATH_SEPARATOR == '\\')
    cases.push_back({"the folder part must be written as in the key", {"c:/games/x/x.exe"}, {}});
  GameInventory games = edge_inventory();
  for (const DetectCase& c : cases) EXPECT_EQ(detect_running(games, EDGE_LIBRARY, c.procs), c.expected) << c.what;
}

TEST(DetectRunning, WithoutPathsTheRunningProcessesAreListed) {
  // This test program is itself a running process.
  GameInventory games;
  // With no path list, detect_running reads the running processes, and this test program runs from
  // binary_dir, so that folder holds one of them.
  games.set(folder_key(path_to_utf8(testing::binary_dir())), {"Test Programs", "steam"});
  std::vector<InstalledGame> expected{{"Test Programs", "steam"}};
  EXPECT_EQ(detect_running(games, {"test programs"}), expected);
  // An explicit empty list picks the path-list overload and finds nothing, unlike leaving the
  // argument out.
  EXPECT_TRUE(detect_running(games, {"test programs"}, std::vector<std::string>{}).empty());
}

// The detection as a plain walk of the inventory for every path.
std::vector<InstalledGame> plain_walk(const GameInventory& games, const std::set<std::string>& library,
                                      const std::vector<std::string>& procs) {
  std::map<std::string, InstalledGame> running;
  for (const std::string& path : procs) {
    std::string lower = unicode_lower_utf8(path);
    for (const auto& [key, game] : games) {
      // The length test guarantees a character after the key, and that character must be a
      // separator, so a path equal to a key or a longer folder name never matches.
      if (lower.size() <= key.size() || lower.compare(0, key.size(), key) != 0) continue;
      char next = lower[key.size()];
      if (next != PATH_SEPARATOR && next != '/') continue;
      if (library.count(normalize(game.title))) running[normalize(game.title)] = game;
      // Stops at the first holder whether or not its game is in the library, as count_entry does.
      break;
    }
  }
  std::vector<InstalledGame> result;
  for (const auto& [norm, game] : running) result.push_back(game);
  std::sort(result.begin(), result.end(),
            [](const auto& a, const auto& b) { return std::tie(a.title, a.store) < std::tie(b.title, b.store); });
  return result;
}

// Nested folders, shared prefixes, letter case, "/" and two stores, at random.
struct Generated {
  GameInventory games;
  std::set<std::string> library;
  std::vector<std::string> procs;
};

Generated generate(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const char* parts[] = {"Games", "games", "Steam", "common", "X", "x", "Game", "Game2", "\u00c9t\u00e9", "\u0130", "bin"};
  auto random_path = [&](int depth) {
    std::string path = pick(2) ? "C:" : "d:";
    for (int i = 0; i < depth; ++i) {
      // One separator in eight is '/' instead of the platform's own.
      path.push_back(pick(8) ? PATH_SEPARATOR : '/');
      path.append(parts[pick(11)]);
    }
    return path;
  };
  Generated g;
  for (int i = 0; i < 300; ++i) {
    std::string title = "Title " + std::to_string(pick(120));
    // Random keys repeat, so set replaces some entries in place; titles come from 120 values, so
    // several folders share a title.
    g.games.set(folder_key(random_path(1 + pick(4))), {title, pick(2) ? "steam" : "epic"});
    if (pick(2)) g.library.insert(normalize(title));
  }
  // About a third of the paths lack ".exe", so some equal a folder key or end inside one.
  for (int i = 0; i < 600; ++i) g.procs.push_back(random_path(1 + pick(6)) + (pick(3) ? ".exe" : ""));
  return g;
}

TEST(DetectRunning, SameResultAsThePlainWalk) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Generated g = generate(seed);
    std::vector<InstalledGame> expected = plain_walk(g.games, g.library, g.procs);
    EXPECT_EQ(detect_running(g.games, g.library, g.procs), expected) << "seed " << seed;
    if (seed == 1) {
      // Only seed 1 checks that enough matches occur for the comparison to mean something.
      EXPECT_GT(expected.size(), 3u);  // the data does exercise matching
    }
  }
}

// Processes that name their game instead of showing its path (Steam's
// reaper, Wine's loaders with Heroic's or Steam's variables).
GameInventory clue_inventory() {
  GameInventory games;
  games.set(p("c:|lib|common|proton"), {"Proton 9.0", "steam"});
  // Launcher ids map to folder keys; Proton is installed with an id but is not in the test's
  // library.
  games.set_launcher_id("steam:2805730", p("c:|lib|common|proton"));
  games.set(p("c:|lib|common|hades"), {"Hades", "steam"});
  games.set_launcher_id("steam:1145360", p("c:|lib|common|hades"));
  games.set(p("c:|lib|common|celeste"), {"Celeste", "steam"});
  games.set_launcher_id("steam:504230", p("c:|lib|common|celeste"));
  games.set(p("c:|heroic|fall"), {"Fall Guys", "epic"});
  games.set_launcher_id("epic:0a2d9f6403244d12969e11da6713137b", p("c:|heroic|fall"));
  return games;
}

TEST(DetectRunning, ProcessCluesAreTriedInOrder) {
  const std::set<std::string> library = {"hades", "celeste", "fall guys"};
  const InstalledGame hades{"Hades", "steam"}, celeste{"Celeste", "steam"}, fall{"Fall Guys", "epic"};
  struct Case {
    const char* what;
    std::vector<ProcessClues> processes;
    std::vector<InstalledGame> expected;
  };
  // Each ProcessClues lists its Steam app id, paths, Heroic app name and SteamAppId in that order.
  // In the Proton case the path already reaches an inventory entry, so the SteamAppId is never
  // tried, even though that entry counts for nothing.
  const std::vector<Case> cases = {
      {"a reaper's app id", {{"1145360", {}, {}, {}}}, {hades}},
      {"a reaper for an app that is not installed", {{"999", {}, {}, {}}}, {}},
      {"a reaper for an installed app outside the library", {{"2805730", {}, {}, {}}}, {}},
      {"the app id wins over a path of the same process",
       {{"1145360", {p("c:|lib|common|celeste|c.exe")}, {}, {}}}, {hades}},
      {"the game a Wine loader runs", {{"", {p("c:|lib|common|celeste|celeste.exe")}, {}, {}}}, {celeste}},
      {"Heroic's app name when the path leads nowhere",
       {{"", {p("c:|prefix|drive_c|windows|x.exe")}, "0a2d9f6403244d12969e11da6713137b", {}}}, {fall}},
      {"a path before Heroic's app name", {{"", {p("c:|lib|common|hades|h.exe")}, "0a2d9f6403244d12969e11da6713137b", {}}},
       {hades}},
      {"SteamAppId last", {{"", {}, "unknown-app", "504230"}}, {celeste}},
      {"a Proton path outside the library counts for nothing, also with a SteamAppId",
       {{"", {p("c:|lib|common|proton|files|bin|wine64-preloader")}, {}, "504230"}}, {}},
      {"one game from a reaper and its Wine process", {{"1145360", {}, {}, {}}, {"", {p("c:|lib|common|hades|h.exe")}, {}, {}}},
       {hades}},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_running(clue_inventory(), library, c.processes), c.expected) << c.what;
}

TEST(DetectRunning, PathCluesMatchLikeAPathList) {
  Generated g = generate(3);
  std::vector<ProcessClues> processes;
  // Each path becomes a process with only a path clue, so both overloads must agree.
  for (const std::string& path : g.procs) processes.push_back({{}, {path}, {}, {}});
  EXPECT_EQ(detect_running(g.games, g.library, processes), detect_running(g.games, g.library, g.procs));
}

}  // namespace
}  // namespace taldrin
