// The two written forms of JSON used by every file and request body of the
// program: one line with ", " and ": " separators, or indented by two spaces.
// Both escape every character outside ASCII as \uXXXX (surrogate pairs beyond
// U+FFFF), so the output is plain ASCII.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace taldrin {

using Json = nlohmann::ordered_json;

// {"a": 1, "b": [1, 2]}
std::string json_line(const Json& value);

// Members on lines of their own, two spaces per level, no final line break;
// empty objects and arrays as {} and [].
std::string json_indented(const Json& value);

// Parses UTF-8 JSON text; nullopt for anything that is not valid JSON
// (a byte-order mark in front included).
std::optional<Json> json_parse(std::string_view text);

}  // namespace taldrin
