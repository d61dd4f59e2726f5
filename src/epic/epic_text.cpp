/*
 * Implements the percent encodings and base64 helpers around one shared encoder; the three public
 * encoders differ only in whether '/' is kept and whether a blank becomes '+'. Base64 work is done
 * by Boost.Beast's base64 functions, and the decoder first filters the input and checks the '='
 * fill itself.
 */
#include "epic/epic_text.h"

#include <boost/beast/core/detail/base64.hpp>

namespace taldrin {
namespace {

namespace b64 = boost::beast::detail::base64;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.' || c == '~';
}

// Works byte by byte, so each byte of multibyte UTF-8 is encoded separately; three output
// characters per byte is the worst case reserved. "a b/" gives "a%20b%2F" full, "a%20b/" keeping
// slashes, and "a+b%2F" as a form value.
std::string encode(std::string_view text, bool keep_slash, bool blank_as_plus) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (unreserved(c) || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else if (blank_as_plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HEX_DIGITS[c >> 4];
      out += HEX_DIGITS[c & 0xF];
    }
  }
  return out;
}

bool base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/';
}

}  // namespace

std::string percent_encode_full(std::string_view text) { return encode(text, false, false); }

std::string percent_encode_keep_slash(std::string_view text) { return encode(text, true, false); }

std::string form_encode(std::string_view text) { return encode(text, false, true); }

std::string base64_encode(std::string_view bytes) {
  std::string out(b64::encoded_size(bytes.size()), '\0');
  out.resize(b64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

std::optional<std::string> base64_decode_lenient(std::string_view text) {
  // Keep the alphabet only; "=" fill is allowed solely at the very end.
  std::string clean;
  clean.reserve(text.size());
  size_t fill = 0;
  for (char c : text) {
    if (base64_char(c)) {
      if (fill) return std::nullopt;  // data after the fill
      clean += c;
    } else if (c == '=') {
      ++fill;
    }
  }
  // One leftover character cannot carry a byte, and more than two '=' is never valid. With fill,
  // the total must be a multiple of four: "QQ==" passes and "QQ=" fails, while unfilled "QQ" is
  // accepted.
  if (clean.size() % 4 == 1 || fill > 2) return std::nullopt;
  if (fill && (clean.size() + fill) % 4 != 0) return std::nullopt;
  std::string out(b64::decoded_size(clean.size()) + 3, '\0');
  auto [written, read] = b64::decode(out.data(), clean.data(), clean.size());
  // The decoder stopped before the end of the cleaned text, so the input is rejected.
  if (read != clean.size()) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace taldrin
