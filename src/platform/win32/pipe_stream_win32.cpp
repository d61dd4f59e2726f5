/*
 * Two anonymous pipes for talking to a child process: one carries bytes down to it, the other back
 * up. The parent keeps to_child_ and from_child_; child_in_ and child_out_ are the child's ends,
 * closed by close_child_ends once the child has its own copies. Handles are held as integers, with
 * -1 meaning closed, so closing twice does nothing.
 */
#include "platform/pipe_stream.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace taldrin {
namespace {

constexpr DWORD PIPE_BUFFER = 64 * 1024;

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t as_value(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

void close_handle(std::intptr_t& value) {
  if (value != -1) CloseHandle(as_handle(value));
  value = -1;
}

}  // namespace

PipeStream::PipeStream() {
  // Not inheritable: the child start makes inheritable copies of its two ends.
  HANDLE down_read = nullptr, down_write = nullptr, up_read = nullptr, up_write = nullptr;
  if (!CreatePipe(&down_read, &down_write, nullptr, PIPE_BUFFER)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Pipe nicht verfügbar");
  }
  // If the second pipe fails, the first pair is closed before throwing so nothing leaks.
  if (!CreatePipe(&up_read, &up_write, nullptr, PIPE_BUFFER)) {
    DWORD err = GetLastError();
    CloseHandle(down_read);
    CloseHandle(down_write);
    throw std::system_error(static_cast<int>(err), std::system_category(), "Pipe nicht verfügbar");
  }
  child_in_ = as_value(down_read);
  to_child_ = as_value(down_write);
  from_child_ = as_value(up_read);
  child_out_ = as_value(up_write);
}

PipeStream::~PipeStream() {
  close_child_ends();
  close_handle(to_child_);
  close_handle(from_child_);
}

void PipeStream::close_child_ends() {
  close_handle(child_in_);
  close_handle(child_out_);
}

bool PipeStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // Written in pieces of at most the pipe buffer; a write of zero bytes counts as failure.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), PIPE_BUFFER));
    DWORD written = 0;
    if (!WriteFile(as_handle(to_child_), bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::size_t PipeStream::read_some(char* buffer, std::size_t size) {
  DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, PIPE_BUFFER));
  DWORD got = 0;
  // A failed read, such as a broken pipe, returns 0 just like the end of the data.
  if (!ReadFile(as_handle(from_child_), buffer, chunk, &got, nullptr)) return 0;
  return got;
}

}  // namespace taldrin
