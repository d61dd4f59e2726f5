// The settings file config.json: read afresh at every call, saved by merging
// the given keys into what is stored, under the process-wide settings lock.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "common/json_form.h"

namespace taldrin {

// The stored settings object; an empty object when the file is missing,
// unreadable, not valid JSON (a byte-order mark included) or not an object.
Json load_config();

// Sets the given keys, in the order given, keeping every other key and the
// stored order; new keys go to the end. A pair whose value is null is
// skipped. A failed write is ignored.
void save_config(const std::vector<std::pair<std::string, Json>>& pairs);

}  // namespace taldrin
