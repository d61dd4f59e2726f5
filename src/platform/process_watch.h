// Whether a given process still runs, asked about a process found by its
// number once: the watch holds on to that very process (a process handle on
// Windows, a pidfd on Linux), so a number used again by a later process
// never passes for it.
#pragma once

namespace taldrin {

class ProcessWatch {
 public:
  explicit ProcessWatch(int pid);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  // False once the process has ended, or when it could not be found at all.
  bool runs() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  int pid_ = 0;
#endif
};

}  // namespace taldrin
