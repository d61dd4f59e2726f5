// Bytes from the system's secure random source (getrandom on Linux,
// BCryptGenRandom on Windows), for multipart boundaries and similar.
#pragma once
#include <cstddef>
#include <string>

namespace taldrin {

// `count` fresh random bytes; throws std::runtime_error when the source fails.
std::string secure_random_bytes(std::size_t count);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string to_hex(const std::string& bytes);

}  // namespace taldrin
