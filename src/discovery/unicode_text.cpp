/*
 * Implements UTF-8 decoding and encoding, full lower-casing and the character classes, using
 * tables included from unicode_tables.inc. Every table lookup except the special mappings is a
 * binary search on each range's first code point, followed by a check of the one range before that
 * point. unicode_lower chooses per code point: ASCII arithmetic, the context-dependent capital
 * sigma, a multi-character special mapping, or else a simple run mapping. unicode_lower_utf8
 * lowers ASCII bytes in place and falls back to decode, lower and encode only when a byte of 0x80
 * or more appears.
 */
#include "discovery/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace taldrin {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr char32_t SMALL_SIGMA = 0x3C3;
constexpr char32_t FINAL_SIGMA = 0x3C2;

// A run from first to last in which every stride-th code point maps by adding delta and the rest
// pass unchanged; with first 0x100, stride 2 and delta 1, 0x102 becomes 0x103 and 0x101 stays.
struct LowerRun {
  char32_t first, last;
  int stride;
  int32_t delta;
};
struct SpecialLower {
  char32_t cp;
  // Unused trailing slots hold 0 and are skipped when the mapping is appended.
  std::array<char32_t, 3> mapping;
};
struct CodeRange {
  char32_t first, last;
};

#include "discovery/unicode_tables.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
  // upper_bound finds the first range that starts after cp, so only the range before it can hold
  // cp; this needs the table sorted by first, with no overlaps.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
}

char32_t simple_lower(char32_t cp) {
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), cp,
                             [](char32_t c, const LowerRun& r) { return c < r.first; });
  if (it == std::begin(kLowerRuns)) return cp;
  const LowerRun& run = *std::prev(it);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + run.delta);
}

const SpecialLower* special_lower(char32_t cp) {
  for (const SpecialLower& s : kSpecialLower)
    if (s.cp == cp) return &s;
  return nullptr;
}

bool is_cased(char32_t cp) { return in_ranges(kCasedRanges, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(kCaseIgnorableRanges, cp); }

// A capital sigma preceded by a cased letter (case-ignorables between) and
// not followed by one is the end of a word and takes the final form.
char32_t lower_sigma(std::u32string_view text, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(text[j - 1])) --j;
  if (j == 0 || !is_cased(text[j - 1])) return SMALL_SIGMA;
  std::size_t k = i + 1;
  while (k < text.size() && is_case_ignorable(text[k])) ++k;
  return k < text.size() && is_cased(text[k]) ? SMALL_SIGMA : FINAL_SIGMA;
}

// One code point at bytes[i], advancing i; a malformed sequence (overlong,
// surrogate, truncated) yields U+FFFD for its first byte.
char32_t decode_one(std::string_view bytes, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) { ++i; return c; }
  int len = 0;
  char32_t cp = 0, min = 0;
  // The lead byte sets the length, the payload bits and the smallest code point that length may
  // carry; C0 AF packs to 0x2F, which is below 0x80, so it is rejected as overlong.
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else { ++i; return REPLACEMENT; }
  // On any error only one byte is used up, so the bytes after it are decoded again on their own;
  // five bad bytes give five U+FFFD.
  if (i + len > bytes.size()) { ++i; return REPLACEMENT; }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
    if ((cc & 0xC0) != 0x80) { ++i; return REPLACEMENT; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return REPLACEMENT; }
  i += len;
  return cp;
}

}  // namespace

std::u32string decode_utf8(std::string_view utf8) {
  std::u32string out;
  // A code point never takes less than one byte, so the byte count is an upper bound.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += decode_one(utf8, i);
  return out;
}

// The thresholds 0x80, 0x800 and 0x10000 choose 1, 2, 3 or 4 bytes, with 6 payload bits in each
// continuation byte.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::u32string unicode_lower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out += (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    } else if (cp == CAPITAL_SIGMA) {
      out += lower_sigma(text, i);
    } else if (const SpecialLower* s = special_lower(cp)) {
      for (char32_t m : s->mapping)
        if (m != 0) out += m;
    } else {
      out += simple_lower(cp);
    }
  }
  return out;
}

void unicode_lower_utf8(std::string_view utf8, std::string& out) {
  // ASCII lowering keeps the length, so the output is sized to the input. (c - 'A') cast to
  // unsigned char is below 26 only for 'A' to 'Z', so only those bytes gain 0x20.
  out.resize(utf8.size());
  // Plain pointers let the compiler turn this into vector instructions.
  const unsigned char* src = reinterpret_cast<const unsigned char*>(utf8.data());
  unsigned char* dst = reinterpret_cast<unsigned char*>(out.data());
  const std::size_t n = utf8.size();
  unsigned char high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = src[i];
    // This ORs every byte together, so high reaches 0x80 exactly when some byte is non-ASCII.
    high |= c;
    dst[i] = static_cast<unsigned char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
  }
  // Non-ASCII text is redone in full: mappings can change the length, and bad bytes become U+FFFD,
  // which the byte loop cannot do.
  if (high >= 0x80) out = encode_utf8(unicode_lower(decode_utf8(utf8)));
}

std::string unicode_lower_utf8(std::string_view utf8) {
  std::string out;
  unicode_lower_utf8(utf8, out);
  return out;
}

bool is_word_char(char32_t cp) {
  if (cp < 0x80)
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
  return in_ranges(kWordRanges, cp);
}

bool is_white_space(char32_t cp) { return in_ranges(kSpaceRanges, cp); }

std::string trim_white_space(std::string_view utf8) {
  std::u32string text = decode_utf8(utf8);
  // Trimming works on code points, so multi-byte spaces are matched; text that is empty or all
  // white space gives "".
  std::size_t first = 0, last = text.size();
  while (first < last && is_white_space(text[first])) ++first;
  while (last > first && is_white_space(text[last - 1])) --last;
  return encode_utf8(std::u32string_view(text).substr(first, last - first));
}

}  // namespace taldrin
