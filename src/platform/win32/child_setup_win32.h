// What a child process is started with on Windows: its environment block
// and, when its output is redirected, the standard handles it inherits,
// named in a handle list so that it inherits nothing else.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace taldrin {

// The parent's environment block with the extra variables set (names compared
// without case); empty when the child simply inherits the parent's.
std::wstring child_environment(const ChildOptions& options);

// The handles a child inherits (redirected standard handles, the pipe ends
// for its descriptors 3 and 4) and the attribute list naming exactly those.
struct RedirectedHandles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE pipe_in = INVALID_HANDLE_VALUE;   // inheritable copy for descriptor 3
  HANDLE pipe_out = INVALID_HANDLE_VALUE;  // inheritable copy for descriptor 4
  std::vector<char> attr_buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  std::vector<HANDLE> list;
  // The C runtime's descriptor block (STARTUPINFO lpReserved2); empty without pipes.
  std::vector<BYTE> crt_block;

  RedirectedHandles() = default;
  ~RedirectedHandles();
  RedirectedHandles(const RedirectedHandles&) = delete;
  RedirectedHandles& operator=(const RedirectedHandles&) = delete;

  // Opens the null device or the output file; throws std::system_error.
  void open(const ChildOptions& options, const std::filesystem::path& program);
  // Takes inheritable copies of the pipe ends and fills the descriptor block.
  void add_pipes(const ChildOptions& options, const std::filesystem::path& program);
  // Builds the attribute list over every handle gathered; throws std::system_error.
  void build_list(const std::filesystem::path& program);
};

// The block through which the C runtime hands descriptors to a child: a
// 32-bit count, one flag byte per descriptor, then one HANDLE per descriptor
// (unaligned). Descriptors 0 to 2 stay unset, so the child takes its
// standard handles as usual; 3 and 4 are open pipes.
std::vector<BYTE> crt_descriptor_block(HANDLE fd3, HANDLE fd4);

}  // namespace taldrin
