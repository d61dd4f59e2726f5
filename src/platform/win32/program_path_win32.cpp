/*
 * Finds programs on the PATH and reports this executable's own path. split breaks PATH or PATHEXT
 * at semicolons and drops quotes and empty entries. candidate_names uses PATHEXT, or a built-in
 * list when it is empty, to choose the file names to try. find_on_path tries every candidate in
 * every folder in order and returns the first regular file.
 */
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "common/text.h"
#include "platform/env.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr wchar_t PATH_SEPARATOR = L';';
constexpr const wchar_t* DEFAULT_PATHEXT = L".COM;.EXE;.BAT;.CMD";
constexpr DWORD FIRST_BUFFER = MAX_PATH;
constexpr DWORD LONGEST_PATH = 32768;

std::vector<std::wstring> split(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  // The loop runs while start <= size so the last piece is still read: "a;b" gives a and b, and
  // ";" gives two empty pieces that are dropped.
  while (start <= text.size()) {
    size_t end = text.find(PATH_SEPARATOR, start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring part = text.substr(start, end - start);
    // PATH entries may be quoted; an empty entry would mean the current folder.
    part.erase(std::remove(part.begin(), part.end(), L'"'), part.end());
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), ::towlower);
  return text;
}

// The names to try: the name as given when it already carries one of the
// executable extensions, else the name with each of them.
std::vector<std::wstring> candidate_names(const std::wstring& name) {
  auto exts = split(utf8_to_wide(get_env("PATHEXT").value_or("")));
  if (exts.empty()) exts = split(DEFAULT_PATHEXT);
  const std::wstring ext = lower(fs::path(name).extension().wstring());
  for (const auto& e : exts) {
    // A name that already ends in a listed extension is tried only as given, ignoring case:
    // TOOL.EXE with .EXE listed yields just TOOL.EXE.
    if (!ext.empty() && lower(e) == ext) return {name};
  }
  std::vector<std::wstring> names;
  for (const auto& e : exts) names.push_back(name + lower(e));
  return names;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

fs::path current_executable() {
  std::wstring buf(FIRST_BUFFER, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // Starting at MAX_PATH, the buffer doubles while the name fills it completely; at 32768
    // characters, whatever fits is returned.
    if (n < buf.size() || buf.size() >= LONGEST_PATH) return fs::path(buf.substr(0, n));
    buf.resize(buf.size() * 2);
  }
}

std::optional<fs::path> find_on_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wide = utf8_to_wide(name);
  // A name with a slash, backslash or drive colon is not looked up on the PATH; the one empty
  // folder makes it be tried as given.
  const bool has_folder = wide.find_first_of(L"\\/:") != std::wstring::npos;
  const auto dirs = has_folder ? std::vector<std::wstring>{L""}
                               : split(utf8_to_wide(get_env("PATH").value_or("")));
  for (const auto& dir : dirs) {
    for (const auto& file : candidate_names(wide)) {
      fs::path candidate = dir.empty() ? fs::path(file) : fs::path(dir) / file;
      if (is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace taldrin
