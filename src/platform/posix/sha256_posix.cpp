// SHA-256 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/random.h"
#include "platform/sha256.h"

namespace taldrin {

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 nicht berechenbar");
  // EVP_Digest writes the digest length into size, 32 for SHA-256, so only those bytes of the
  // larger buffer are turned into hex.
  return to_hex(std::string(reinterpret_cast<const char*>(digest), size));
}

}  // namespace taldrin
