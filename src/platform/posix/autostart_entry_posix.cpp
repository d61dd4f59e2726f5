// Autostart on Linux: the XDG autostart file taldrin-tracker.desktop in the
// user's config folder, which overrides a system-wide file of the same name.
// A file the program wrote carries its own marker key; a file someone else
// wrote is never deleted, only switched off with Hidden=true.
#include "platform/autostart_entry.h"

#include <system_error>
#include <vector>

#include "common/text.h"
#include "platform/desktop_entry.h"
#include "platform/env.h"
#include "platform/files.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* DESKTOP_FILE = "taldrin-tracker.desktop";
constexpr const char* AUTOSTART_DIR = "autostart";
constexpr const char* DEFAULT_CONFIG_DIRS = "/etc/xdg";
constexpr const char* OWN_MARKER = "X-Taldrin-Tracker";
constexpr const char* HIDDEN = "Hidden";
constexpr const char* GNOME_ENABLED = "X-GNOME-Autostart-enabled";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart (the XDG rule).
fs::path user_file() {
  fs::path base;
  if (auto x = get_env("XDG_CONFIG_HOME"); x && !x->empty()) base = path_from_utf8(*x);
  else base = path_from_utf8(get_env("HOME").value_or(".")) / ".config";
  return base / AUTOSTART_DIR / DESKTOP_FILE;
}

// The system-wide files of the same name, most important first.
std::vector<fs::path> system_files() {
  std::string dirs = get_env("XDG_CONFIG_DIRS").value_or("");
  if (dirs.empty()) dirs = DEFAULT_CONFIG_DIRS;
  std::vector<fs::path> files;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) files.push_back(path_from_utf8(dirs.substr(start, end - start)) / AUTOSTART_DIR / DESKTOP_FILE);
    start = end + 1;
  }
  return files;
}

// The file the desktop goes by: the user's, else the first system-wide one.
std::optional<std::string> effective_text() {
  if (auto text = read_file(user_file())) return text;
  for (const fs::path& file : system_files())
    if (auto text = read_file(file)) return text;
  return std::nullopt;
}

bool is_on(const std::string& text) {
  return desktop_entry_value(text, HIDDEN) != "true" && desktop_entry_value(text, GNOME_ENABLED) != "false";
}

void write_or_throw(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw std::runtime_error(ec.message());
  if (!replace_file(file, text)) throw std::runtime_error("Datei " + path_to_utf8(file) + " nicht schreibbar");
}

}  // namespace

bool autostart_entry_exists() {
  std::optional<std::string> text = effective_text();
  return text && is_on(*text);
}

void write_autostart_entry(const fs::path& program, std::string_view option) {
  const std::string text = std::string("[Desktop Entry]\nType=Application\nName=Taldrin-Tracker\n") +
                           "Exec=" + desktop_exec_argument(path_to_utf8(program)) + " " + std::string(option) +
                           "\nTerminal=false\nNoDisplay=true\n" + GNOME_ENABLED + "=true\n" + OWN_MARKER +
                           "=true\n";
  write_or_throw(user_file(), text);
}

void remove_autostart_entry() {
  const fs::path file = user_file();
  if (std::optional<std::string> text = read_file(file)) {
    if (desktop_entry_value(*text, OWN_MARKER) != "true") {
      write_or_throw(file, with_desktop_entry_value(*text, HIDDEN, "true"));
      return;
    }
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) throw std::runtime_error(ec.message());
  }
  // A system-wide entry still in force is switched off for this user alone.
  std::optional<std::string> rest = effective_text();
  if (rest && is_on(*rest))
    write_or_throw(file, std::string("[Desktop Entry]\nType=Application\nName=Taldrin-Tracker\n") + HIDDEN +
                             "=true\n" + OWN_MARKER + "=true\n");
}

}  // namespace taldrin
