/*
 * Checks the client-root search and the library-list reading with a table-backed registry and real
 * folders in a temporary directory. SteamRoot creates folders a to d so that registry values and
 * fallbacks can name folders that exist or, through "gone", one that does not. root() runs
 * _steam_root_from and turns its result back into UTF-8 text for comparison. The library checks
 * read recorded files through _library_paths_in and generated files through libraries_naming,
 * which escapes backslashes the way the file format does.
 */
#include "discovery/steam_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "common/text.h"
#include "discovery/installed_games.h"
#include "discovery/path_form.h"
#include "platform/path_style.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

using Key = std::pair<RegistryHive, std::string>;  // hive, "key\\value"
constexpr RegistryHive HKCU = RegistryHive::current_user;
constexpr RegistryHive HKLM = RegistryHive::local_machine;
// Both key strings must match the ones searched for exactly, because FakeRegistry compares whole
// strings.
const std::string CU_KEY = "Software\\Valve\\Steam";
const std::string LM_KEY = "SOFTWARE\\WOW6432Node\\Valve\\Steam";

// A registry made of a table; keys not in `open_keys` cannot be opened.
struct FakeRegistry {
  // A value stored under a key missing from this list is never read, which the "unopenable user
  // key" case depends on.
  std::vector<Key> open_keys;
  std::map<Key, RegistryText> values;
  // There are three outcomes: no_key when the key is not open, no_value when there is no entry,
  // and otherwise the stored RegistryText, whose own status may be unreadable.
  RegistryText operator()(RegistryHive hive, const std::string& key, const std::string& name) const {
    if (std::find(open_keys.begin(), open_keys.end(), Key{hive, key}) == open_keys.end())
      return {RegistryStatus::no_key, {}};
    auto it = values.find({hive, key + "\\" + name});
    return it == values.end() ? RegistryText{RegistryStatus::no_value, {}} : it->second;
  }
};

RegistryText text(const std::string& value) { return {RegistryStatus::ok, value}; }
// A value that exists but cannot be read; it ends the search in its key, so later values there are
// never looked at.
const RegistryText UNREADABLE{RegistryStatus::unreadable, {}};

class SteamRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folder "d" is named only as a fallback, so a result of "d" shows that the registry gave
    // nothing.
    for (const char* name : {"a", "b", "c", "d"}) fs::create_directories(temp_.path() / name);
  }
  std::string folder(const char* name) const { return path_to_utf8(temp_.path() / name); }
  std::optional<std::string> root(const FakeRegistry& registry, std::vector<std::string> fallbacks = {}) {
    // _steam_root_from takes a pointer to a RegistryReader, so the fake is first wrapped in one.
    RegistryReader read = registry;
    auto found = _steam_root_from(&read, fallbacks);
    return found ? std::optional<std::string>(path_to_utf8(*found)) : std::nullopt;
  }
  testing::TempDir temp_;
};

TEST_F(SteamRoot, SearchOrder) {
  // "gone" is never created; it stands for a registry value that names a deleted folder.
  const std::string missing = folder("gone");
  struct Case {
    const char* what;
    FakeRegistry registry;
    std::vector<std::string> fallbacks;
    std::optional<std::string> root;
  };
  // For example, in "unreadable value ends the user key" the user SteamPath is unreadable, so the
  // user key yields nothing before InstallPath ("b") is tried, and the machine SteamPath ("c")
  // wins; in the fallback case, the missing folder is passed over and "d", the first one that
  // exists, is returned.
  const std::vector<Case> cases = {
      {"user SteamPath first",
       {{{HKCU, CU_KEY}, {HKLM, LM_KEY}},
        {{{HKCU, CU_KEY + "\\SteamPath"}, text(folder("a"))}, {{HKCU, CU_KEY + "\\InstallPath"}, text(folder("b"))},
         {{HKLM, LM_KEY + "\\SteamPath"}, text(folder("c"))}}},
       {},
       folder("a")},
      {"stale SteamPath passes to InstallPath",
       {{{HKCU, CU_KEY}}, {{{HKCU, CU_KEY + "\\SteamPath"}, text(missing)}, {{HKCU, CU_KEY + "\\InstallPath"}, text(folder("b"))}}},
       {},
       folder("b")},
      {"stale user values pass to the machine key",
       {{{HKCU, CU_KEY}, {HKLM, LM_KEY}},
        {{{HKCU, CU_KEY + "\\SteamPath"}, text(missing)}, {{HKLM, LM_KEY + "\\InstallPath"}, text(folder("c"))}}},
       {},
       folder("c")},
      {"unreadable value ends the user key",
       {{{HKCU, CU_KEY}, {HKLM, LM_KEY}},
        {{{HKCU, CU_KEY + "\\SteamPath"}, UNREADABLE}, {{HKCU, CU_KEY + "\\InstallPath"}, text(folder("b"))},
         {{HKLM, LM_KEY + "\\SteamPath"}, text(folder("c"))}}},
       {},
       folder("c")},
      {"unopenable user key",
       {{{HKLM, LM_KEY}}, {{{HKCU, CU_KEY + "\\SteamPath"}, text(folder("a"))}, {{HKLM, LM_KEY + "\\SteamPath"}, text(folder("c"))}}},
       {},
       folder("c")},
      {"registry without a result falls back in order",
       {{{HKCU, CU_KEY}}, {{{HKCU, CU_KEY + "\\SteamPath"}, text(missing)}}},
       {missing, folder("d"), folder("a")},
       folder("d")},
      {"an empty value names no folder",
       {{{HKCU, CU_KEY}}, {{{HKCU, CU_KEY + "\\SteamPath"}, text("")}, {{HKCU, CU_KEY + "\\InstallPath"}, text(folder("b"))}}},
       {},
       folder("b")},
      {"nothing anywhere", FakeRegistry{{}, {}}, {missing}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(root(c.registry, c.fallbacks), c.root) << c.what;
}

TEST_F(SteamRoot, WithoutRegistryOnlyFallbacksCount) {
  // Without a reader, only the fallbacks are searched, in order.
  EXPECT_EQ(_steam_root_from(nullptr, {folder("gone"), folder("b")}), temp_.path() / "b");
  EXPECT_EQ(_steam_root_from(nullptr, {folder("gone")}), std::nullopt);
}

TEST_F(SteamRoot, ForwardSlashesBecomeTheNormalForm) {
  // On Windows the found value comes back in backslash form without the trailing separator. On
  // POSIX the replacement changes nothing, and only the trailing "/" is dropped.
  std::string slashed = folder("a");
  for (char& c : slashed)
    if (c == '\\') c = '/';
  FakeRegistry registry{{{HKCU, CU_KEY}}, {{{HKCU, CU_KEY + "\\SteamPath"}, text(slashed + "/")}}};
  EXPECT_EQ(root(registry), normal_path(folder("a")));
}

TEST(SteamLibraries, RealLibraryFilesAreRead) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  struct Case {
    const char* file;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"dotfiles-libraryfolders.vdf",
       {"C:\\Steam", "H:\\SteamLibrary", "Z:\\SteamLibrary", "D:\\SteamLibrary", "K:\\SteamLibrary"}},
      {"libraryfolders-new.vdf", {"F:\\SteamLibrary", "E:\\SteamLibrary"}},
      {"reloadsteamicon-libraryfolders.vdf", {"C:\\Program Files (x86)\\Steam", "E:\\SteamLibrary"}},
      {"libvdfc-libraryfolders.vdf", {"/home/leberton/.local/share/Steam"}},
      // Files without "path" keys: the pre-2021 numbered list, SteamCMD's
      // empty file and the per-library file name no further library.
      {"libraryfolders-old.vdf", {}},
      {"steamcmd-libraryfolders.vdf", {}},
      {"libraryfolder.vdf", {}},
  };
  for (const Case& c : cases) {
    std::string bytes = testing::read_bytes(testing::real_fixtures_dir() / "steam" / c.file);
    // This stops an unread file from passing as one of the rows that expect no paths.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(_library_paths_in(bytes), c.paths) << c.file;
  }
}

TEST(SteamLibraries, DoubledBackslashesAreUndoneFromTheLeft) {
  // Pairs are undone from the left: four backslashes become two, and three become two, since the
  // first pair collapses and the lone third one is kept.
  EXPECT_EQ(_library_paths_in("\"path\" \"\\\\\\\\server\\\\share\""),
            std::vector<std::string>{"\\\\server\\share"});
  EXPECT_EQ(_library_paths_in("\"path\" \"a\\\\\\b\""), std::vector<std::string>{"a\\\\b"});
}

// The Steam library list from a libraryfolders.vdf naming these paths.
std::vector<fs::path> libraries_naming(const fs::path& root, const std::vector<std::string>& paths) {
  // Each path goes into its own numbered block with every backslash doubled, and the file is
  // written under root/steamapps before the list is read.
  std::string vdf = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string escaped;
    for (char c : paths[i]) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escaped + "\"\n\t}\n";
  }
  testing::write_bytes(root / "steamapps" / "libraryfolders.vdf", vdf + "}\n");
  return _steam_libraries(root);
}

TEST(SteamLibraries, RootFirstThenNewExistingFolders) {
  testing::TempDir temp;
  // The file names the root five ways (exact, upper-cased, slashed, with doubled separators, and
  // with a trailing separator), then a missing folder, Lib2, Lib3 and Lib2 again. Each spelling
  // either is not an existing folder or matches an entry already seen, so only root, Lib2 and Lib3
  // remain, in that order.
  fs::path root = temp.path() / "Steam", second = temp.path() / "Lib2", third = temp.path() / "Lib3";
  for (const fs::path& p : {root, second, third}) fs::create_directories(p);
  const std::string root_text = path_to_utf8(root);
  std::string upper = root_text, slashed = root_text, doubled;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  // libraries_naming doubles backslashes again for the file, and reading undoes only one level, so
  // the path that is read back still has doubled separators.
  for (char c : root_text) doubled += c == PATH_SEPARATOR ? std::string(2, c) : std::string(1, c);
  std::vector<fs::path> found = libraries_naming(
      root, {root_text, upper, slashed, doubled, root_text + PATH_SEPARATOR, path_to_utf8(temp.path() / "Missing"),
             path_to_utf8(second), path_to_utf8(third), path_to_utf8(second)});
  std::vector<std::string> forms;
  // Compared through normal_path, so the spelling of separators in the returned paths does not
  // matter.
  for (const fs::path& p : found) forms.push_back(normal_path(path_to_utf8(p)));
  EXPECT_EQ(forms, (std::vector<std::string>{normal_path(root_text), normal_path(path_to_utf8(second)),
                                             normal_path(path_to_utf8(third))}));
}

TEST(SteamLibraries, MissingOrEmptyFileLeavesTheRoot) {
  testing::TempDir temp;
  EXPECT_EQ(_steam_libraries(temp.path()), std::vector<fs::path>{temp.path()});
  // A file cut off right after the "path" key names no library, so only the root is left.
  testing::write_bytes(temp.path() / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\"");
  EXPECT_EQ(_steam_libraries(temp.path()), std::vector<fs::path>{temp.path()});
}

}  // namespace
}  // namespace taldrin
