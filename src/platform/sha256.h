// SHA-256 from the platform's own cryptography (OpenSSL's libcrypto on Linux,
// BCrypt on Windows): a downloaded update is checked with it before any file
// is written.
#pragma once
#include <string>
#include <string_view>

namespace taldrin {

// The digest of `data` as 64 lower-case hexadecimal characters. Throws
// std::runtime_error when the platform's hash cannot be computed.
std::string sha256_hex(std::string_view data);

}  // namespace taldrin
