/*
 * Reads every run of decimal digits in a version text as one number, and calls a candidate newer
 * when its number sequence sorts after the current one's.
 */
#include "update/version_order.h"

#include <algorithm>
#include <limits>

namespace taldrin {
namespace {

constexpr std::uint64_t LARGEST = std::numeric_limits<std::uint64_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::uint64_t> _version_tuple(std::optional<std::string_view> v) {
  const std::string_view text = v && !v->empty() ? *v : std::string_view("0");
  std::vector<std::uint64_t> numbers;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::uint64_t n = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      const unsigned d = static_cast<unsigned>(text[i] - '0');
      // Saturates instead of wrapping: once n passes (LARGEST - d) / 10, n * 10 + d would leave
      // the 64-bit range, so the rest of the run keeps LARGEST.
      n = n > (LARGEST - d) / 10 ? LARGEST : n * 10 + d;
    }
    numbers.push_back(n);
  }
  return numbers;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto a = _version_tuple(candidate), b = _version_tuple(current);
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace taldrin
