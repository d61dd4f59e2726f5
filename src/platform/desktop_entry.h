// The Desktop Entry file format that Linux desktops read for autostart
// entries: quoting a program's path for the Exec key, and reading or setting
// one key of the [Desktop Entry] group. Plain text rules, checked on every build.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace taldrin {

// One Exec argument, double-quoted with ", `, $ and \ escaped, % doubled, and
// the result escaped once more as a string value (so a backslash becomes four).
std::string desktop_exec_argument(std::string_view argument);

// The value of `key` in the [Desktop Entry] group, string escapes undone;
// nullopt when the group or the key is missing.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// The text with `key=value` in the [Desktop Entry] group: an existing line of
// that key is replaced, else the line follows the group's header (a missing
// group is added in front). Every other line stays as it was.
std::string with_desktop_entry_value(std::string_view text, std::string_view key, std::string_view value);

}  // namespace taldrin
