// What counts as an Epic game and how its title is taken, shared by the exact
// library (read through the account) and the estimate (read from the disk).
// Both give a list of distinct titles sorted by code point.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "common/json_form.h"

namespace taldrin {

// Titles collected so far; UTF-8 byte order is code point order.
using EpicTitles = std::set<std::string>;

// True when the item's category paths contain "games" and not "addons"
// (exact, case-sensitive); entries that are not objects are ignored.
bool is_epic_game(const Json& item);

// The member `key` of an object as trimmed text; "" when it is absent or not text.
std::string trimmed_text(const Json& object, const char* key);

// The titles in ascending order.
std::vector<std::string> sorted_titles(const EpicTitles& titles);

}  // namespace taldrin
