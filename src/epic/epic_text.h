// Small text forms used on the way to and from Epic: the three percent
// encodings of addresses and form bodies, base64 (with the lenient decoding
// the launcher's catalogue cache needs).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace taldrin {

// Every UTF-8 byte except A-Z, a-z, 0-9, "-", "_", ".", "~" as %XX (upper-case hex).
std::string percent_encode_full(std::string_view text);

// As percent_encode_full, but "/" stays as it is (query values of Epic reads).
std::string percent_encode_keep_slash(std::string_view text);

// application/x-www-form-urlencoded value: as percent_encode_full, blank as "+".
std::string form_encode(std::string_view text);

// Standard base64 with "=" fill.
std::string base64_encode(std::string_view bytes);

// Decodes standard base64, skipping every character outside the alphabet
// (line breaks, for example); nullopt when what remains is not base64.
std::optional<std::string> base64_decode_lenient(std::string_view text);

}  // namespace taldrin
