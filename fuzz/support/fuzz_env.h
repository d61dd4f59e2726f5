// The surroundings every fuzz program shares: a profile directory of its own
// in a fresh temporary folder, and small file helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// Points the profile at a new temporary folder (once per process) and
// returns that folder; the log is kept quiet.
const std::filesystem::path& fuzz_home();

// A fresh, empty folder `name` below the fuzz home.
std::filesystem::path fresh_folder(const std::string& name);

// Writes `bytes` to `file`, replacing it.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);

// Every `every` calls, removes the files a reader moved aside (names starting
// with `prefix` in the profile) and the log, so a long run keeps the folder small.
void clear_moved_aside_now_and_then(std::string_view prefix, int every = 500);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
