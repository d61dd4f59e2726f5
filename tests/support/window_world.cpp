/*
 * The constructor points PATH, the three program-folder variables and the two TALDRIN_STAND_IN
 * path variables into the world's temporary folder, clears TALDRIN_STAND_IN_MODE, and creates the
 * four folders; the other helpers copy the program into place and strip time stamps from log
 * lines.
 */
#include "support/window_world.h"

#include "common/text.h"
#include "profile/log.h"

namespace taldrin::testing {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view STAMP_END = "  ";

std::string utf8(const fs::path& path) { return path_to_utf8(path); }

}  // namespace

std::string program_file_name(const std::string& command) {
#ifdef _WIN32
  return command + ".exe";
#else
  return command;
#endif
}

// Members are built in declaration order, with temp_ and profile_ before these overrides, so bin()
// and the other paths already name an existing temporary root.
WindowWorld::WindowWorld()
    : path_("PATH", utf8(bin())),
      programs_x86_("PROGRAMFILES(X86)", utf8(programs_x86())),
      programs_("PROGRAMFILES", utf8(programs())),
      local_("LOCALAPPDATA", utf8(local())),
      out_("TALDRIN_STAND_IN_OUT", utf8(record())),
      release_("TALDRIN_STAND_IN_RELEASE", utf8(release())),
      mode_("TALDRIN_STAND_IN_MODE", std::nullopt) {
  for (const auto& dir : {bin(), programs_x86(), programs(), local()}) fs::create_directories(dir);
}

fs::path WindowWorld::install_stand_in(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // overwrite_existing lets a test install the same path twice.
  fs::copy_file(stand_in_exe(), path, fs::copy_options::overwrite_existing);
  return path;
}

fs::path WindowWorld::install_command(const std::string& command) const {
  return install_stand_in(bin() / program_file_name(command));
}

std::vector<std::string> WindowWorld::log_messages() {
  std::vector<std::string> messages;
  for (const auto& line : read_log()) {
    // Everything up to the first two spaces counts as the stamp; a line without them is kept
    // whole.
    auto cut = line.find(STAMP_END);
    messages.push_back(cut == std::string::npos ? line : line.substr(cut + STAMP_END.size()));
  }
  return messages;
}

}  // namespace taldrin::testing
