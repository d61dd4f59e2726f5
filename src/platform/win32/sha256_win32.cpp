// SHA-256 through BCrypt (Windows' own cryptography, no extra DLL).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "platform/random.h"
#include "platform/sha256.h"

namespace taldrin {
namespace {

constexpr std::size_t SHA256_BYTES = 32;
// BCryptHashData takes a ULONG length; larger inputs go in pieces.
constexpr std::size_t PIECE_BYTES = 1u << 30;

void check(NTSTATUS status) {
  if (status < 0) throw std::runtime_error("SHA-256 nicht berechenbar");
}

// Opens the SHA-256 provider and closes it at scope exit; a failed open throws from the
// constructor, so only an opened handle is closed.
struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Algorithm() { check(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)); }
  ~Algorithm() { BCryptCloseAlgorithmProvider(handle, 0); }
};

struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  explicit Hash(const Algorithm& alg) { check(BCryptCreateHash(alg.handle, &handle, nullptr, 0, nullptr, 0, 0)); }
  ~Hash() { BCryptDestroyHash(handle); }
};

}  // namespace

std::string sha256_hex(std::string_view data) {
  Algorithm alg;
  Hash hash(alg);
  // Input goes in 1 GiB pieces: 3 GiB plus 5 bytes takes four calls, the last of 5 bytes. Empty
  // input hashes nothing and is still finished.
  while (!data.empty()) {
    const std::size_t piece = std::min(data.size(), PIECE_BYTES);
    check(BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                         static_cast<ULONG>(piece), 0));
    data.remove_prefix(piece);
  }
  std::string digest(SHA256_BYTES, '\0');
  // BCryptFinishHash writes exactly the 32 digest bytes into the string.
  check(BCryptFinishHash(hash.handle, reinterpret_cast<PUCHAR>(digest.data()), SHA256_BYTES, 0));
  return to_hex(digest);
}

}  // namespace taldrin
