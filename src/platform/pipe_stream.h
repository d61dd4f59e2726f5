// A pair of anonymous pipes between this process and one child: the
// parent's ends as a byte stream, the child's ends to hand over as its
// descriptors 3 and 4 (ChildOptions). Used to talk to a browser over its
// private DevTools pipe, which no other local process can reach.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace taldrin {

class PipeStream {
 public:
  // Creates both pipes, every end closed on exec / not inheritable. Throws
  // std::system_error when the system has none to give.
  PipeStream();
  ~PipeStream();
  PipeStream(const PipeStream&) = delete;
  PipeStream& operator=(const PipeStream&) = delete;

  // The ends for the child: it reads from the first, writes to the second.
  std::intptr_t child_reads() const { return child_in_; }
  std::intptr_t child_writes() const { return child_out_; }
  // Closes this process's copies of the child's ends once the child has
  // them, so that the child's exit shows here as the end of the stream.
  void close_child_ends();

  // Writes all of `bytes`; false when the child's end is gone.
  bool write_all(std::string_view bytes);
  // Blocks until bytes arrive; 0 at the end of the stream or on failure.
  std::size_t read_some(char* buffer, std::size_t size);

 private:
  std::intptr_t to_child_ = -1;    // parent writes
  std::intptr_t from_child_ = -1;  // parent reads
  std::intptr_t child_in_ = -1;
  std::intptr_t child_out_ = -1;
};

}  // namespace taldrin
