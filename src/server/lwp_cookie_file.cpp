/*
 * Writes and reads the cookie file in which each cookie is one "Set-Cookie3:" line of name=value
 * words. format_lwp_line lays out a Cookie's fields in a fixed order, quoting every value that
 * lwp_value cannot write bare. parse_lwp_file checks the header with valid_header, cuts each
 * Set-Cookie3 line into word groups with split_header_words, and turns each group into a Cookie
 * through cookie_from_words and apply_attribute. Escaping in lwp_value and read_quoted mirror each
 * other, so quoted values come back unchanged.
 */
#include "server/lwp_cookie_file.h"

#include <algorithm>
#include <cctype>

#include "server/cookie_time.h"

namespace taldrin {
namespace {

constexpr std::string_view FILE_HEADER = "#LWP-Cookies-2.0";
constexpr std::string_view HEADER_PREFIX = "#LWP-Cookies-";
constexpr std::string_view LINE_PREFIX = "Set-Cookie3:";
constexpr const char* PYTHON_NO_VALUE = "None";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Letters, digits and "_" only: written bare, anything else is quoted.
bool is_word(const std::string& value) {
  // The empty string is no word, so an empty value is written as two quote marks rather than left
  // out.
  return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

std::string lwp_value(const std::string& value) {
  if (is_word(value)) return value;
  std::string out = "\"";
  for (char c : value) {
    // Quotes and backslashes get a backslash, which read_quoted undoes: a"b\c d is written as
    // "a\"b\\c d".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void skip_spaces(std::string_view text, size_t& i) {
  while (i < text.size() && is_space(text[i])) ++i;
}

std::string read_quoted(std::string_view text, size_t& i) {
  std::string value;
  ++i;  // opening quote
  while (i < text.size() && text[i] != '"') {
    // A backslash makes the next character literal; one at the very end is kept, and a missing
    // closing quote reads to the end of the text.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i++];
  }
  if (i < text.size()) ++i;  // closing quote
  return value;
}

// Reads "=value" or "="quoted"" after a name; nullopt when no "=" follows.
std::optional<std::string> read_value(std::string_view text, size_t& i) {
  size_t j = i;
  skip_spaces(text, j);
  // i moves only when an "=" follows, so a bare flag such as "secure" leaves the position just
  // after its name.
  if (j >= text.size() || text[j] != '=') return std::nullopt;
  ++j;
  skip_spaces(text, j);
  i = j;
  if (i < text.size() && text[i] == '"') return read_quoted(text, i);
  std::string value;
  // A bare value ends at a space, ';' or ','; values holding these, such as port "80,8080", must
  // be quoted or the comma would end the group.
  while (i < text.size() && !is_space(text[i]) && text[i] != ';' && text[i] != ',')
    value += text[i++];
  return value;
}

bool valid_header(std::string_view line) {
  if (line.substr(0, HEADER_PREFIX.size()) != HEADER_PREFIX) return false;
  std::string_view version = line.substr(HEADER_PREFIX.size());
  size_t i = 0, digits_before = 0, digits_after = 0;
  while (i < version.size() && std::isdigit(static_cast<unsigned char>(version[i]))) ++i, ++digits_before;
  // Needs digits, a dot and digits after the prefix; whatever follows, such as the "\r" of a CRLF
  // file, is not checked. "#LWP-Cookies-10.25" passes, "#LWP-Cookies-2" does not.
  if (i >= version.size() || version[i] != '.') return false;
  ++i;
  while (i < version.size() && std::isdigit(static_cast<unsigned char>(version[i]))) ++i, ++digits_after;
  return digits_before > 0 && digits_after > 0;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Applies one attribute of a Set-Cookie3 line to the cookie.
void apply_attribute(Cookie& c, const std::string& name, const std::optional<std::string>& value) {
  // Known keys match in any case, while an unknown attribute goes to rest under its name as
  // written.
  const std::string key = lower(name);
  const std::string text = value.value_or("");
  // Flag words set their flag whatever value they carry; port stays optional so a valueless port
  // word differs from none; an expiry not in the file's time form leaves no expiry, which makes a
  // session cookie.
  if (key == "path") c.path = text;
  else if (key == "domain") c.domain = text;
  else if (key == "port") c.port = value;
  else if (key == "path_spec") c.path_spec = true;
  else if (key == "port_spec") c.port_spec = true;
  else if (key == "domain_dot") c.domain_dot = true;
  else if (key == "secure") c.secure = true;
  else if (key == "discard") {}  // implied by a missing expiry
  else if (key == "expires") c.expires = parse_iso_utc(text);
  else if (key == "comment") c.comment = value;
  else if (key == "commenturl") c.commenturl = value;
  else if (key == "version") c.version = text;
  else c.rest.emplace_back(name, value);
}

std::optional<Cookie> cookie_from_words(const HeaderWords& words) {
  if (words.empty()) return std::nullopt;
  Cookie c;
  // The first word is the cookie itself; without "=" its value is empty.
  c.name = words[0].first;
  c.value = words[0].second.value_or("");
  for (size_t k = 1; k < words.size(); ++k) apply_attribute(c, words[k].first, words[k].second);
  return c;
}

}  // namespace

std::vector<HeaderWords> split_header_words(std::string_view text) {
  std::vector<HeaderWords> groups;
  HeaderWords current;
  size_t i = 0;
  // Each pass consumes at least one character, since a name takes every byte that is none of the
  // stops handled before it.
  while (i < text.size()) {
    skip_spaces(text, i);
    if (i >= text.size()) break;
    char c = text[i];
    // A ',' outside quotes ends a group; commas inside quoted values were already consumed by
    // read_quoted.
    if (c == ',') {
      if (!current.empty()) groups.push_back(std::move(current));
      current.clear();
      ++i;
    } else if (c == ';' || c == '=') {
      ++i;  // stray separators are passed over
    } else {
      std::string name;
      while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != ';' &&
             text[i] != ',')
        name += text[i++];
      // read_value skips spaces around "=", so "a = b" gives the pair a, b.
      current.emplace_back(name, read_value(text, i));
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

std::string format_lwp_line(const Cookie& c) {
  std::vector<std::pair<std::string, std::optional<std::string>>> words;
  words.emplace_back(c.name, c.value);
  words.emplace_back("path", c.path);
  words.emplace_back("domain", c.domain);
  if (c.port) words.emplace_back("port", *c.port);
  if (c.path_spec) words.emplace_back("path_spec", std::nullopt);
  if (c.port_spec) words.emplace_back("port_spec", std::nullopt);
  if (c.domain_dot) words.emplace_back("domain_dot", std::nullopt);
  if (c.secure) words.emplace_back("secure", std::nullopt);
  if (c.expires) words.emplace_back("expires", format_iso_utc(*c.expires));
  else words.emplace_back("discard", std::nullopt);
  // Empty comments are left out.
  if (c.comment && !c.comment->empty()) words.emplace_back("comment", *c.comment);
  if (c.commenturl && !c.commenturl->empty()) words.emplace_back("commenturl", *c.commenturl);
  auto rest = c.rest;
  // Further attributes are sorted by name in byte order, so "HttpOnly" comes before "SameSite";
  // stable sorting keeps equal names in their order and makes the line depend only on the cookie.
  std::stable_sort(rest.begin(), rest.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Python's LWPCookieJar writes a further attribute without value (HttpOnly)
  // as its text form of "nothing", and reads it back the same way.
  for (const auto& [name, value] : rest) words.emplace_back(name, value.value_or(PYTHON_NO_VALUE));
  words.emplace_back("version", c.version);

  std::string line(LINE_PREFIX);
  line += ' ';
  for (size_t k = 0; k < words.size(); ++k) {
    if (k) line += "; ";
    line += words[k].first;
    // A word with a value is written name=value, quoted when needed; a flag is just its name.
    if (words[k].second) line += "=" + lwp_value(*words[k].second);
  }
  return line;
}

std::string format_lwp_file(const std::vector<Cookie>& cookies) {
  std::string out(FILE_HEADER);
  out += '\n';
  for (const auto& c : cookies) out += format_lwp_line(c) + "\n";
  return out;
}

std::optional<std::vector<Cookie>> parse_lwp_file(std::string_view text) {
  // With no '\n' the whole text is the header line; an empty text fails the header check.
  size_t end = text.find('\n');
  std::string_view first = text.substr(0, end);
  if (!valid_header(first)) return std::nullopt;
  std::vector<Cookie> cookies;
  while (end != std::string_view::npos) {
    size_t start = end + 1;
    end = text.find('\n', start);
    // The last line may lack its '\n'; when the text ends in '\n' the final line is empty and
    // passed over.
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // Comments, blank lines and other headers are passed over; a CRLF line keeps its '\r', which
    // is_space lets split_header_words skip.
    if (line.substr(0, LINE_PREFIX.size()) != LINE_PREFIX) continue;
    // Each ','-separated group of a line becomes its own cookie.
    for (const auto& words : split_header_words(line.substr(LINE_PREFIX.size()))) {
      if (auto cookie = cookie_from_words(words)) cookies.push_back(std::move(*cookie));
    }
  }
  return cookies;
}

}  // namespace taldrin
