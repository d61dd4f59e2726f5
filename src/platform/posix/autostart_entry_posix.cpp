#include "platform/autostart_entry.h"

#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* DESKTOP_FILE = "taldrin-tracker.desktop";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart (the XDG rule).
fs::path autostart_file() {
  fs::path base;
  if (auto x = get_env("XDG_CONFIG_HOME"); x && !x->empty()) base = path_from_utf8(*x);
  else base = path_from_utf8(get_env("HOME").value_or(".")) / ".config";
  return base / "autostart" / DESKTOP_FILE;
}

}  // namespace

bool autostart_entry_exists() {
  std::error_code ec;
  return fs::exists(autostart_file(), ec);
}

void write_autostart_entry(const std::string& command) {
  const fs::path file = autostart_file();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw std::runtime_error(ec.message());
  const std::string text =
      "[Desktop Entry]\nType=Application\nName=Taldrin-Tracker\nExec=" + command +
      "\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
  if (!replace_file(file, text)) throw std::runtime_error("Datei " + path_to_utf8(file) + " nicht schreibbar");
}

void remove_autostart_entry() {
  std::error_code ec;
  fs::remove(autostart_file(), ec);
  if (ec) throw std::runtime_error(ec.message());
}

}  // namespace taldrin
