// The Unicode pieces that title normalisation and path lower-casing need:
// UTF-8 decoding, the default full lower-case mapping of every script and the
// word characters (letters and numbers of any script, and "_"). The character
// data comes from tables generated out of the Unicode Character Database.
#pragma once
#include <string>
#include <string_view>

namespace taldrin {

// The code points of `utf8`; every invalid byte sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(std::u32string_view text);

// The default full lower-case mapping (a capital may become several
// characters; a capital sigma at a word's end becomes final sigma).
std::u32string unicode_lower(std::u32string_view text);
// The same on UTF-8 text, with a fast path for plain ASCII.
std::string unicode_lower_utf8(std::string_view utf8);
// The same into `out` (replacing its content), reusing its storage.
void unicode_lower_utf8(std::string_view utf8, std::string& out);

// A letter or number of any script, or "_".
bool is_word_char(char32_t cp);

// White space of any script (space separators, tabs, line and paragraph ends).
bool is_white_space(char32_t cp);
// `utf8` without white space at both ends.
std::string trim_white_space(std::string_view utf8);

}  // namespace taldrin
