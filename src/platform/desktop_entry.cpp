/*
 * Reads and rewrites Desktop Entry text line by line. lines_of splits on '\n' without copying.
 * trimmed strips spaces, tabs and '\r', so CRLF files match. key_of picks the key of a line that
 * is not a comment. desktop_entry_value and with_desktop_entry_value both track whether a line
 * lies in the [Desktop Entry] group and switch at each header. desktop_exec_argument first quotes
 * for Exec, then applies the string escapes that unescaped reverses.
 */
#include "platform/desktop_entry.h"

#include <vector>

namespace taldrin {
namespace {

constexpr std::string_view MAIN_GROUP = "[Desktop Entry]";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A last line without '\n' is still returned; a trailing '\n' adds no empty line, and empty text
  // gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_group_header(std::string_view line) {
  line = trimmed(line);
  // Any line starting with '[' counts as a header, whatever follows.
  return !line.empty() && line.front() == '[';
}

// The key of a "key=value" line (locale suffixes such as Name[de] included).
std::optional<std::string_view> key_of(std::string_view line) {
  std::size_t eq = line.find('=');
  // The '#' test runs on the trimmed line, so indented comments are skipped as well.
  if (eq == std::string_view::npos || trimmed(line).substr(0, 1) == "#") return std::nullopt;
  return trimmed(line.substr(0, eq));
}

std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      // Any other escaped character stands for itself, so a doubled backslash gives one.
      default: out += value[i]; break;
    }
  }
  return out;
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // For the path /opt/a"b, this pass yields "/opt/a\"b" (quotes included), and the second pass
    // turns that one backslash into two.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // Doubled so that the percent sign is not read as the start of an Exec field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      // Line breaks and tabs become escape sequences, so the value stays on one line.
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c; break;
    }
  }
  return value;
}

std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_main = false;
  for (std::string_view line : lines_of(text)) {
    if (is_group_header(line)) {
      // Each header switches the state, so keys before any header and keys in later groups such as
      // [Desktop Action x] are never matched.
      in_main = trimmed(line) == MAIN_GROUP;
      continue;
    }
    if (!in_main) continue;
    // The first matching line wins; the value is trimmed before escapes are undone, so "Hidden =
    // true" reads as true.
    if (auto k = key_of(line); k && *k == key) return unescaped(trimmed(line.substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

std::string with_desktop_entry_value(std::string_view text, std::string_view key, std::string_view value) {
  // The entry always ends in '\n', whatever line ends the rest of the file uses.
  const std::string entry = std::string(key) + "=" + std::string(value) + "\n";
  const std::vector<std::string_view> lines = lines_of(text);
  // Where the group starts and whether it already names the key.
  std::size_t header = lines.size();
  bool named = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_group_header(lines[i])) {
      // Scanning stops at the first header after the main group, so a second [Desktop Entry] group
      // later on is ignored.
      if (header != lines.size()) break;
      if (trimmed(lines[i]) == MAIN_GROUP) header = i;
      continue;
    }
    if (header == lines.size()) continue;
    if (auto k = key_of(lines[i]); k && *k == key) named = true;
  }
  // A missing group is put in front, so keys that sat before any header now fall into it:
  // "Name=X\n" becomes "[Desktop Entry]\nHidden=true\nName=X\n".
  if (header == lines.size()) return std::string(MAIN_GROUP) + "\n" + entry + std::string(text);

  std::string out;
  bool in_main = false, written = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // in_main is true only from the chosen header up to the next header.
    if (is_group_header(lines[i])) in_main = i == header;
    const auto k = in_main ? key_of(lines[i]) : std::nullopt;
    if (k && *k == key) {
      // The first line of the key takes the value; a later one would win, so it goes.
      if (!written) out += entry;
      written = true;
      continue;
    }
    // Each kept line gets '\n' again, so a '\r' before it stays, and text without a final line end
    // gains one.
    out.append(lines[i]).push_back('\n');
    // When the group lacks the key, the entry goes right after the header line.
    if (i == header && !named) {
      out += entry;
      written = true;
    }
  }
  return out;
}

}  // namespace taldrin
