// The order of version texts: every maximal run of decimal digits, left to
// right, as one whole number; sequences compare element by element and a
// proper prefix is the smaller. Letters do not count, so "-beta3" adds a 3
// and a text without digits is older than every version.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace taldrin {

// The numbers of `v`; an empty or absent text counts as "0". A run too long for 64
// bits counts as the largest number.
std::vector<std::uint64_t> _version_tuple(std::optional<std::string_view> v);

// True when `candidate` is newer than `current` in that order.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace taldrin
