#include "platform/command_line_quote.h"

namespace taldrin {
namespace {

constexpr std::string_view NEEDS_QUOTES = " \t\n\v\"";

}  // namespace

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(NEEDS_QUOTES) == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only in front of a quote; the quote itself
    // is escaped by one more.
    size_t count = c == '"' ? backslashes * 2 + 1 : backslashes;
    out.append(count, '\\');
    out += c;
    backslashes = 0;
  }
  // The closing quote follows, so trailing backslashes are doubled too.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const auto& arg : args) {
    line += ' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

}  // namespace taldrin
