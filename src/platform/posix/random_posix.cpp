// Secure random bytes on Linux from getrandom(2).
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "platform/random.h"

namespace taldrin {

std::string secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop fills the rest from where it stopped;
  // an interruption by a signal retries and any other failure throws.
  while (filled < count) {
    ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace taldrin
