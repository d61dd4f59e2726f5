// Text and path conversions. All text inside the program is UTF-8 in
// std::string; paths cross into std::filesystem through these helpers so that
// non-ASCII folder names survive on Windows, where paths are UTF-16.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace taldrin {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// UTF-16 conversions; invalid input becomes U+FFFD.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view wide);

// One code point at utf8[i], advancing i; a malformed sequence (overlong,
// surrogate, truncated) yields U+FFFD for its first byte.
char32_t decode_utf8_one(std::string_view utf8, std::size_t& i);
// Every code point, malformed bytes as U+FFFD.
std::u32string decode_utf8(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace taldrin
