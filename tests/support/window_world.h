// A closed-off world for window-hosting tests: a fresh profile, a PATH that
// holds only one temporary folder, the program folders (PROGRAMFILES,
// PROGRAMFILES(X86), LOCALAPPDATA) pointing at empty temporary folders, and
// the stand-in program's record and release files.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/stand_in.h"
#include "support/test_env.h"

namespace taldrin::testing {

// Under Wine the default browser is whatever the host's xdg-open finds; for
// the scope the Wine browser list holds only "true", so no real browser starts.
class ScopedWineBrowser {
 public:
  ScopedWineBrowser();
  ~ScopedWineBrowser();
  ScopedWineBrowser(const ScopedWineBrowser&) = delete;
  ScopedWineBrowser& operator=(const ScopedWineBrowser&) = delete;

 private:
  bool active_ = false;
  std::optional<std::wstring> old_;
};

class WindowWorld {
 public:
  WindowWorld();

  // The only folder on the PATH.
  std::filesystem::path bin() const { return temp_.path() / "bin"; }
  // The folders behind PROGRAMFILES(X86), PROGRAMFILES and LOCALAPPDATA.
  std::filesystem::path programs_x86() const { return temp_.path() / "x86"; }
  std::filesystem::path programs() const { return temp_.path() / "programme"; }
  std::filesystem::path local() const { return temp_.path() / "lokal"; }
  // Where the stand-in records its runs, and the file that lets it exit.
  std::filesystem::path record() const { return temp_.path() / "runs.txt"; }
  std::filesystem::path release() const { return temp_.path() / "los"; }
  std::filesystem::path profile_dir() const { return profile_.dir(); }

  // Copies the stand-in to `path`, creating its folder.
  static std::filesystem::path install_stand_in(const std::filesystem::path& path);
  // Puts the stand-in on the PATH as `command` (".exe" added on Windows).
  std::filesystem::path install_command(const std::string& command) const;

  std::vector<StandInRun> runs() const { return read_stand_in_runs(record()); }
  // Whether this runs under Wine, where a process tree cannot be killed
  // ("taskkill /T" is not implemented there).
  static bool under_wine();
  // The messages of the daily log, without their time stamps.
  static std::vector<std::string> log_messages();

 private:
  TempDir temp_;
  ScopedProfile profile_;
  ScopedEnv path_, programs_x86_, programs_, local_, out_, release_, mode_;
  ScopedWineBrowser wine_browser_;
};

// Name of a program file on this system ("msedge" -> "msedge.exe" on Windows).
std::string program_file_name(const std::string& command);

}  // namespace taldrin::testing
