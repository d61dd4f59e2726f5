// The two builds of the tracker program made for the self-update tests
// (tests/update_programs.cmake): version 1.9.0 and 1.10.0, both packaged.
#pragma once
#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace taldrin::testing {

inline std::filesystem::path packaged_program(const std::string& kind) {
#ifdef _WIN32
  return binary_dir() / ("TaldrinTracker-" + kind + ".exe");
#else
  return binary_dir() / ("taldrin-tracker-" + kind);
#endif
}

// A copy of the packaged 1.9.0 build as `folder`/TaldrinTracker.exe (on
// Linux without the extension), as a player would have it installed.
inline std::filesystem::path installed_tracker(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
#ifdef _WIN32
  const auto exe = folder / "TaldrinTracker.exe";
#else
  const auto exe = folder / "taldrin-tracker";
#endif
  std::filesystem::copy_file(packaged_program("packaged"), exe);
  return exe;
}

}  // namespace taldrin::testing
