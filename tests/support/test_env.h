// Test helpers: temporary folders, environment overrides and a fresh profile
// directory per test, so that no test touches the real user's files.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace taldrin::testing {

// A fresh control key as the process's for the scope, as the tracker's control
// server sets it; the one before comes back at the end.
class ScopedControlKey {
 public:
  ScopedControlKey();
  explicit ScopedControlKey(std::string key);
  ~ScopedControlKey();
  ScopedControlKey(const ScopedControlKey&) = delete;
  ScopedControlKey& operator=(const ScopedControlKey&) = delete;
  const std::string& key() const { return key_; }

 private:
  std::string old_, key_;
};

// A new empty folder, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points APPDATA at a fresh temporary folder and re-resolves the profile
// paths; the profile directory is dir()/"Taldrin".
class ScopedProfile {
 public:
  ScopedProfile();
  ~ScopedProfile();
  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path dir() const { return temp_.path() / "Taldrin"; }

 private:
  TempDir temp_;
  ScopedEnv appdata_;
};

// Writes a file (creating parent folders) with exactly these bytes.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

// The folder of the running test program (where the built programs lie).
std::filesystem::path binary_dir();
// ../shared/fixtures/real beside the project root (TALDRIN_SOURCE_DIR), or
// the folder TALDRIN_REAL_FIXTURES names (to check a clone without it).
std::filesystem::path real_fixtures_dir();
// Whether that folder is there: a clone of the project alone lacks it.
bool real_fixtures_present();

}  // namespace taldrin::testing

// Skips the calling test, naming the folder, where the real launcher files
// are absent; where they are present (CI) the test runs.
#define TALDRIN_NEEDS_REAL_FIXTURES()                                                  \
  do {                                                                                 \
    if (!::taldrin::testing::real_fixtures_present())                                  \
      GTEST_SKIP() << "no real launcher files in "                                     \
                   << ::taldrin::testing::real_fixtures_dir().generic_string();        \
  } while (false)
