// Secure random bytes on Windows from BCryptGenRandom (system-preferred RNG).
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "platform/random.h"

namespace taldrin {

std::string secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count == 0) return bytes;
  NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                    static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) throw std::runtime_error("BCryptGenRandom failed");
  return bytes;
}

}  // namespace taldrin
