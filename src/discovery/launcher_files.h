// Reading the launchers' files the way their formats need: folder listings
// by wildcard, UTF-8 text read leniently (Steam) or strictly (Epic), and the
// quoted "key" "value" pairs of Steam's KeyValues text files.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

// Names of the entries of `folder` that are `prefix`, anything, `suffix`, in
// the order the file system lists them (case-blind on Windows). A missing or
// unreadable folder lists nothing.
std::vector<std::string> list_matching(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view suffix);

// Whether `name` matches `prefix`*`suffix` under the given case rule.
bool wildcard_match(std::string_view name, std::string_view prefix, std::string_view suffix,
                    bool ignore_case);

// The file as UTF-8 text, undecodable bytes replaced by U+FFFD.
std::optional<std::string> read_text_lenient(const std::filesystem::path& path);
// The file as UTF-8 text; nullopt when it holds any undecodable byte.
std::optional<std::string> read_text_strict(const std::filesystem::path& path);

// Whether `bytes` is valid UTF-8 (no overlong forms, surrogates or truncation).
bool is_valid_utf8(std::string_view bytes);

// A match of "key", white space and a quoted value holding no quote.
struct QuotedValue {
  std::string value;
  std::size_t end = 0;  // just past the closing quote
};

// The first match of `"key"\s*"value"` at or after `from`; with `allow_empty`
// false the value must hold at least one character.
std::optional<QuotedValue> find_quoted_value(std::string_view text, std::string_view key,
                                             bool allow_empty, std::size_t from = 0);

}  // namespace taldrin
