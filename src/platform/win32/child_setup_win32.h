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

// The standard handles of a redirected child and the attribute list naming them.
struct RedirectedHandles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  std::vector<char> attr_buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  HANDLE list[2]{};

  RedirectedHandles() = default;
  ~RedirectedHandles();
  RedirectedHandles(const RedirectedHandles&) = delete;
  RedirectedHandles& operator=(const RedirectedHandles&) = delete;

  // Opens the null device or the output file; throws std::system_error.
  void open(const ChildOptions& options, const std::filesystem::path& program);
};

}  // namespace taldrin
