/*
 * Two pipes for talking to a child: this side writes into one and reads from the other.
 * close_child_ends drops child_in_ and child_out_, the ends meant for the child. Each write blocks
 * SIGPIPE while it runs, so a reader that has gone away only makes the write fail.
 */
#include "platform/pipe_stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace taldrin {
namespace {

void close_fd(std::intptr_t& fd) {
  if (fd >= 0) ::close(static_cast<int>(fd));
  fd = -1;
}

// A browser that has gone away must not end this process with SIGPIPE: the
// signal is blocked for this thread during the write, and one it caused is
// taken back before the old mask returns.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the write did not come from it, so it is left for the
    // thread to receive once the signal is unblocked.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlocked() {
    if (broke_ && !was_pending_) {
      const timespec none{0, 0};
      // The zero timeout consumes the pending SIGPIPE that the write raised without waiting, so it
      // is not delivered when the old mask returns.
      while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void broke() { broke_ = true; }

 private:
  sigset_t pipe_, old_;
  bool was_pending_ = false;
  bool broke_ = false;
};

}  // namespace

PipeStream::PipeStream() {
  int down[2], up[2];
  if (::pipe2(down, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "Pipe nicht verfügbar");
  }
  if (::pipe2(up, O_CLOEXEC) != 0) {
    // errno is saved because the close calls may overwrite it.
    int err = errno;
    ::close(down[0]);
    ::close(down[1]);
    throw std::system_error(err, std::generic_category(), "Pipe nicht verfügbar");
  }
  child_in_ = down[0];
  to_child_ = down[1];
  from_child_ = up[0];
  child_out_ = up[1];
}

PipeStream::~PipeStream() {
  close_child_ends();
  close_fd(to_child_);
  close_fd(from_child_);
}

void PipeStream::close_child_ends() {
  close_fd(child_in_);
  close_fd(child_out_);
}

bool PipeStream::write_all(std::string_view bytes) {
  SigpipeBlocked guard;
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(to_child_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) guard.broke();
    // Writing 0 bytes, or any error other than EINTR, ends the write as a failure.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t PipeStream::read_some(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(from_child_), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 covers both end-of-file and a read error.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

}  // namespace taldrin
