/*
 * Converts between UTF-8, code points, wide strings and filesystem paths. decode_utf8,
 * sanitize_utf8 and utf8_to_wide all decode through decode_utf8_one, which turns malformed input
 * into U+FFFD instead of failing. append_utf8 is the matching encoder that writes decoded or
 * repaired code points back.
 */
#include "common/text.h"

namespace taldrin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t decode_utf8_one(std::string_view bytes, size_t& i) {
  // Requires i < bytes.size(), since this byte is read without a bounds check.
  unsigned char c = bytes[i];
  if (c < 0x80) { ++i; return c; }
  int len = 0;
  char32_t cp = 0, min = 0;
  // The lead byte fixes the sequence length and its payload bits, and min is the smallest code
  // point that needs that length. A continuation byte, or a lead of 0xF8 and above, is rejected at
  // once.
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else { ++i; return kReplacement; }
  if (i + len > bytes.size()) { ++i; return kReplacement; }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = bytes[i + k];
    if ((cc & 0xC0) != 0x80) { ++i; return kReplacement; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. Every rejection advances i by one
  // byte only, so the later bytes are decoded again: C0 AF gives 0x2F, below min 0x80, and then AF
  // alone fails too, hence two U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
  i += len;
  return cp;
}

std::u32string decode_utf8(std::string_view utf8) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the result length.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out += decode_utf8_one(utf8, i);
  return out;
}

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

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) append_utf8(out, decode_utf8_one(bytes, i));
  return out;
}

std::wstring utf8_to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decode_utf8_one(utf8, i);
    // With a 16-bit wchar_t, as on Windows, code points above U+FFFF become surrogate pairs; with
    // a 32-bit wchar_t they are stored whole.
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string wide_to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char32_t>(wide[i]);
    // A high surrogate followed by a low one is joined: D83C DFAE gives 0x10000 + (0x3C << 10) +
    // 0x3AE = U+1F3AE.
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() &&
        wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      cp = kReplacement;
    }
    append_utf8(out, cp);
  }
  return out;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(utf8_to_wide(utf8));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  return wide_to_utf8(path.native());
#else
  return path.native();
#endif
}

}  // namespace taldrin
