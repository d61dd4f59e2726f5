// The exact Epic library, read through the linked Epic account: the owned
// items from Epic's launcher service, named through its catalogue service,
// 30 catalogue ids per request.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace taldrin {

constexpr std::size_t EPIC_CATALOG_CHUNK = 30;

// The account's game titles, distinct and sorted. EpicError when there is no
// usable link or the owned items cannot be read; a failed catalogue request
// only leaves out its own titles.
std::vector<std::string> epic_library_exact();

}  // namespace taldrin
