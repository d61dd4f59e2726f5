/*
 * fuzz_home makes one temporary folder per process, clears APPDATA and sets XDG_CONFIG_HOME to it
 * before init_profile, so the profile lands there; the other helpers work below that folder.
 */
#include "support/fuzz_env.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "profile/profile_dir.h"

namespace fuzz {
namespace fs = std::filesystem;

const fs::path& fuzz_home() {
  static const fs::path home = [] {
    std::string pattern = (fs::temp_directory_path() / "taldrin-fuzz.XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    unsetenv("APPDATA");
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    taldrin::init_profile();
    return fs::path(pattern);
  }();
  return home;
}

fs::path fresh_folder(const std::string& name) {
  fs::path folder = fuzz_home() / name;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  return folder;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void clear_moved_aside_now_and_then(std::string_view prefix, int every) {
  static int runs = 0;
  // The counter is shared by every caller, so with the default 500 the cleanup runs on calls 500,
  // 1000, and so on.
  if (++runs % every != 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(taldrin::profile().dir, ec))
    if (entry.path().filename().string().starts_with(prefix)) std::filesystem::remove(entry.path(), ec);
  std::filesystem::remove_all(taldrin::profile().log_dir, ec);
}

}  // namespace fuzz
