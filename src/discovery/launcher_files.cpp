/*
 * Implements the launcher-file helpers: listing folders by prefix and suffix, checking UTF-8,
 * reading text leniently or strictly, and finding quoted "key" "value" pairs. find_quoted_value
 * visits each occurrence of the quoted key and hands it to match_at. match_at skips white space of
 * any script with skip_white_space, then takes the next quoted run up to the first following
 * quote. No state is shared between calls.
 */
#include "discovery/launcher_files.h"

#include "common/text.h"
#include "discovery/unicode_text.h"
#include "platform/files.h"
#include "platform/path_style.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

// Lowers only A-Z, so case-blind matching never alters the bytes of multi-byte UTF-8 characters.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The lengths must match first, which keeps case-blind comparison byte for byte.
bool same_text(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ignore_case ? ascii_lower(a[i]) != ascii_lower(b[i]) : a[i] != b[i]) return false;
  return true;
}

// Skips white space of any script from `pos`; returns the first other position.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!is_white_space(c)) break;
      ++pos;
      continue;
    }
    // The length comes from the lead byte, and anything below 0xE0 counts as two bytes. Scanning
    // stops unless the slice decodes to exactly one white-space code point.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::u32string cp = decode_utf8(text.substr(pos, len));
    if (cp.size() != 1 || !is_white_space(cp[0])) break;
    pos += len;
  }
  return pos;
}

// The match of the pattern at `pos`, where "key" (quoted) is known to start.
std::optional<QuotedValue> match_at(std::string_view text, std::size_t pos, std::size_t key_len,
                                    bool allow_empty) {
  // Starts just past the key's closing quote. For `"name"\t\t"Garry's Mod"` with pos 0 and key_len
  // 6, the two tabs are skipped and open is 8.
  std::size_t open = skip_white_space(text, pos + key_len);
  if (open >= text.size() || text[open] != '"') return std::nullopt;
  // The first quote ends the value and backslashes get no special meaning, so `\"` ends the value
  // right after the backslash.
  std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // An empty value fails only this occurrence; the caller goes on searching later ones.
  if (close == open + 1 && !allow_empty) return std::nullopt;
  return QuotedValue{std::string(text.substr(open + 1, close - open - 1)), close + 1};
}

}  // namespace

bool wildcard_match(std::string_view name, std::string_view prefix, std::string_view suffix,
                    bool ignore_case) {
  // Prefix and suffix may not overlap. "appmanifest.acf" has 15 characters, fewer than 12 + 4, so
  // it fails.
  if (name.size() < prefix.size() + suffix.size()) return false;
  return same_text(name.substr(0, prefix.size()), prefix, ignore_case) &&
         same_text(name.substr(name.size() - suffix.size()), suffix, ignore_case);
}

std::vector<std::string> list_matching(const fs::path& folder, std::string_view prefix,
                                       std::string_view suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // Any error ends the listing quietly, so a missing folder gives an empty list.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = path_to_utf8(it->path().filename());
    if (wildcard_match(name, prefix, suffix, FILE_NAMES_IGNORE_CASE)) names.push_back(std::move(name));
  }
  return names;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A stray continuation byte or an invalid lead byte gives 0, and a sequence cut off by the end
    // of input also fails.
    std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return false;
    std::u32string cp = decode_utf8(bytes.substr(i, len));
    if (cp.size() != 1 || cp[0] == 0xFFFD) {
      // A literal U+FFFD is valid; anything else decoding to it is not.
      if (bytes.substr(i, len) != "\xEF\xBF\xBD") return false;
    }
    i += len;
  }
  return true;
}

std::optional<std::string> read_text_lenient(const fs::path& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return sanitize_utf8(*bytes);
}

std::optional<std::string> read_text_strict(const fs::path& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<QuotedValue> find_quoted_value(std::string_view text, std::string_view key,
                                             bool allow_empty, std::size_t from) {
  std::string quoted_key(1, '"');
  quoted_key.append(key).push_back('"');
  // Searching again from pos + 1 lets a later occurrence match when an earlier one does not, such
  // as an empty path with allow_empty false.
  for (std::size_t pos = text.find(quoted_key, from); pos != std::string_view::npos;
       pos = text.find(quoted_key, pos + 1)) {
    if (auto match = match_at(text, pos, quoted_key.size(), allow_empty)) return match;
  }
  return std::nullopt;
}

}  // namespace taldrin
