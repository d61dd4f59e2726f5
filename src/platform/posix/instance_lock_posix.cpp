#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace taldrin {

bool claim_instance_lock(const std::filesystem::path& posix_lock_file) {
  // The descriptor stays open for the process's life; the lock goes with it,
  // even when the process is killed.
  const int fd = ::open(posix_lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return !held;
}

int current_process_id() { return static_cast<int>(::getpid()); }

}  // namespace taldrin
