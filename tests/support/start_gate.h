// A gate that lets a number of threads start at the same moment.
//
// std::latch would do, but the MinGW C++ library waits on atomics with a
// check outside its lock and can miss the wake-up for good; this gate waits
// under its lock.
#pragma once

#include <condition_variable>
#include <mutex>

namespace taldrin::testing {

class StartGate {
 public:
  explicit StartGate(int threads) : waiting_(threads) {}

  // Blocks until every thread has arrived.
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--waiting_ == 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [&] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int waiting_;
};

}  // namespace taldrin::testing
