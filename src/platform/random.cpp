/*
 * Turns each byte into two lower-case hex digits, high half first: 0xA7 gives "a7".
 */
#include "platform/random.h"

namespace taldrin {

std::string to_hex(const std::string& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

}  // namespace taldrin
