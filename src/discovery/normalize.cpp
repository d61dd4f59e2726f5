#include "discovery/normalize.h"

#include <array>

#include "discovery/unicode_text.h"

namespace taldrin {
namespace {

// Edition words, removed wherever they stand as whole words; tried in this
// order at each position.
constexpr std::array<std::string_view, 13> _EDITION_SUFFIXES = {
    "goty",     "game of the year", "definitive", "deluxe",  "ultimate", "complete", "enhanced",
    "remastered", "standard",       "premium",    "gold",    "edition",  "bundle"};

constexpr char32_t TRADE_MARK = 0x2122;
constexpr char32_t REGISTERED = 0xAE;
constexpr char32_t COPYRIGHT = 0xA9;

bool word_at(std::u32string_view t, std::size_t i) { return i < t.size() && is_word_char(t[i]); }

// Marks vanish; "&" and "+" are spelt out without spaces.
std::u32string replace_marks(std::u32string_view t) {
  std::u32string out;
  out.reserve(t.size() + 8);
  for (char32_t c : t) {
    if (c == TRADE_MARK || c == REGISTERED || c == COPYRIGHT) continue;
    if (c == U'&') out += U"and";
    else if (c == U'+') out += U"plus";
    else out += c;
  }
  return out;
}

// "'s" before a non-word character or the end becomes "s".
std::u32string possessive_s(std::u32string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == U'\'' && i + 1 < t.size() && t[i + 1] == U's' && !word_at(t, i + 2)) {
      out += U's';
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

// An apostrophe directly before a word character is dropped.
std::u32string drop_apostrophes(std::u32string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(t[i] == U'\'' && word_at(t, i + 1))) out += t[i];
  return out;
}

bool ascii_word(const std::string& s, std::size_t i) {
  if (i >= s.size()) return false;
  char c = s[i];
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Everything but "a"-"z", "0"-"9" and the space becomes one space.
std::string keep_ascii(std::u32string_view t) {
  std::string out(t.size(), ' ');
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out[i] = static_cast<char>(c);
  }
  return out;
}

// The length of the edition word standing as a whole word at i, or 0.
std::size_t edition_word_at(const std::string& s, std::size_t i) {
  if (i > 0 && ascii_word(s, i - 1)) return 0;
  for (std::string_view word : _EDITION_SUFFIXES)
    if (s.compare(i, word.size(), word) == 0 && !ascii_word(s, i + word.size())) return word.size();
  return 0;
}

std::string drop_edition_words(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = edition_word_at(s, i);
    if (len > 0) {
      i += len;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string collapse_spaces(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string normalize(std::string_view title) {
  std::u32string text = unicode_lower(decode_utf8(title));
  text = replace_marks(text);
  text = possessive_s(text);
  text = drop_apostrophes(text);
  return collapse_spaces(drop_edition_words(keep_ascii(text)));
}

}  // namespace taldrin
