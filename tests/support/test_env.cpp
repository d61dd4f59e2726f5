/*
 * Scoped test helpers: each constructor creates or overrides something and its destructor removes
 * or restores it, so temporary folders, environment variables, the profile location and the
 * control key last only for the object's scope; the plain functions read and write files and find
 * the test binary's folder and the fixture folder.
 */
#include "support/test_env.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "profile/profile_dir.h"
#include "window/control_key.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace taldrin::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // The shared counter keeps names unique within this process, and the random part separates test
  // processes running at once; create_directory returns false when the name already exists, so the
  // loop simply tries a new name.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    auto name = "taldrin-test-" + std::to_string(rd()) + "-" + std::to_string(counter++);
    path_ = fs::temp_directory_path() / name;
    std::error_code ec;
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(get_env(name_)) {
  set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

// appdata_ first removes APPDATA and keeps its old value, then the body points it at the new
// folder; members are destroyed in reverse order, so APPDATA is restored before the folder is
// deleted.
ScopedProfile::ScopedProfile() : appdata_("APPDATA", std::nullopt) {
  set_env("APPDATA", path_to_utf8(temp_.path()));
  init_profile();
}

ScopedProfile::~ScopedProfile() = default;

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const fs::path& path) { return read_file(path).value_or(""); }

fs::path binary_dir() {
#ifdef _WIN32
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return fs::path(std::wstring(buf, n)).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

fs::path real_fixtures_dir() {
  // A variable that is set but empty falls through to the folder beside the source tree.
  if (auto other = get_env("TALDRIN_REAL_FIXTURES"); other && !other->empty()) return path_from_utf8(*other);
  return path_from_utf8(TALDRIN_SOURCE_DIR) / ".." / "shared" / "fixtures" / "real";
}

bool real_fixtures_present() {
  std::error_code ec;
  return fs::is_directory(real_fixtures_dir(), ec);
}

ScopedControlKey::ScopedControlKey() : ScopedControlKey(make_control_key()) {}

ScopedControlKey::ScopedControlKey(std::string key) : old_(control_key()), key_(std::move(key)) {
  set_control_key(key_);
}

ScopedControlKey::~ScopedControlKey() { set_control_key(old_); }

}  // namespace taldrin::testing
