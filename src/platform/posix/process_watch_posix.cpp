#include "platform/process_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace taldrin {

ProcessWatch::ProcessWatch(int pid) : pid_(pid) {
  if (pid <= 0) return;
#ifdef SYS_pidfd_open
  fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
}

ProcessWatch::~ProcessWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProcessWatch::runs() const {
  if (pid_ <= 0) return false;
  if (fd_ >= 0) {
    // A pidfd turns readable when its process ends.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  // A kernel without pidfds: the number alone has to do.
  return ::kill(pid_, 0) == 0 || errno == EPERM;
}

}  // namespace taldrin
