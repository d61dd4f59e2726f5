/*
 * Prepares what CreateProcessW needs to start a child under ChildOptions. It builds an environment
 * block with the extra variables merged in, and a C runtime descriptor block that hands two pipe
 * handles to the child as descriptors 3 and 4. It also opens inheritable standard handles and an
 * attribute list that limits inheritance to those handles. RedirectedHandles owns all of this:
 * open and add_pipes fill the handles, and build_list must run after them because it lists only
 * the handles present by then. The destructor deletes an initialised list and closes each handle
 * that is not INVALID_HANDLE_VALUE.
 */
#include "platform/win32/child_setup_win32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "common/text.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const wchar_t* NULL_DEVICE = L"NUL";
constexpr BYTE CRT_OPEN = 0x01;  // FOPEN of the C runtime's descriptor flags
constexpr BYTE CRT_PIPE = 0x08;  // FPIPE
constexpr int CRT_DESCRIPTORS = 5;  // 0 to 4

// Environment names ignore case on Windows, so an extra "Path" replaces the parent's "PATH".
bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

HANDLE open_inheritable(const wchar_t* path, DWORD access, DWORD disposition) {
  // The handles are inheritable so they can pass to the child; the handle list in build_list still
  // limits which ones do.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// GetLastError is read here, so this must be called straight after the failing call.
[[noreturn]] void throw_setup_error(const fs::path& program) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                          "Programm konnte nicht gestartet werden: " + path_to_utf8(program));
}

}  // namespace

std::wstring child_environment(const ChildOptions& options) {
  // With no extra variables no block is built at all.
  if (options.extra_env.empty()) return {};
  std::vector<std::pair<std::wstring, std::wstring>> extra;
  for (const auto& [k, v] : options.extra_env) extra.emplace_back(utf8_to_wide(k), utf8_to_wide(v));
  std::wstring block;
  if (wchar_t* parent = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = parent; *entry; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\x" start with '='; their name runs to the second one.
      std::wstring_view name = text.substr(0, text.find(L'=', 1));
      bool replaced = std::any_of(extra.begin(), extra.end(),
                                  [&](const auto& kv) { return same_name(kv.first, name); });
      // Parent entries overridden by an extra variable are dropped, so each name appears only
      // once.
      if (!replaced) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(parent);
  }
  for (const auto& [k, v] : extra) block.append(k + L"=" + v).push_back(L'\0');
  // A second null ends the block after the last entry's own null.
  block.push_back(L'\0');
  return block;
}

// The layout is a 32-bit count, then one flag byte per descriptor, then one HANDLE per descriptor;
// for 5 descriptors with 8-byte handles that is 4 + 5 + 40 = 49 bytes.
std::vector<BYTE> crt_descriptor_block(HANDLE fd3, HANDLE fd4) {
  const std::int32_t count = CRT_DESCRIPTORS;
  std::vector<BYTE> block(sizeof(count) + count * (1 + sizeof(HANDLE)));
  std::memcpy(block.data(), &count, sizeof(count));
  BYTE* flags = block.data() + sizeof(count);
  BYTE* handles = flags + count;
  const HANDLE values[CRT_DESCRIPTORS] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                          INVALID_HANDLE_VALUE, fd3, fd4};
  for (int i = 0; i < count; ++i) {
    // Descriptors 0 to 2 carry no flags here; 3 and 4 are marked as open pipes.
    flags[i] = i < 3 ? 0 : CRT_OPEN | CRT_PIPE;
    std::memcpy(handles + i * sizeof(HANDLE), &values[i], sizeof(HANDLE));
  }
  return block;
}

RedirectedHandles::~RedirectedHandles() {
  if (attrs) DeleteProcThreadAttributeList(attrs);
  for (HANDLE h : {input, output, pipe_in, pipe_out}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

void RedirectedHandles::add_pipes(const ChildOptions& options, const fs::path& program) {
  HANDLE self = GetCurrentProcess();
  // The duplicate is an inheritable copy, and the caller's handle stays as it is. On failure the
  // slot is reset so the destructor will not close a bogus value. If the second copy fails, the
  // first stays owned and is closed by the destructor.
  auto copy = [&](std::intptr_t value, HANDLE& out) {
    if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(value), self, &out, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      out = INVALID_HANDLE_VALUE;
      throw_setup_error(program);
    }
  };
  copy(options.child_fd3, pipe_in);
  copy(options.child_fd4, pipe_out);
  // The block names the duplicates, because those are the handles the child inherits.
  crt_block = crt_descriptor_block(pipe_in, pipe_out);
}

void RedirectedHandles::open(const ChildOptions& options, const fs::path& program) {
  input = open_inheritable(NULL_DEVICE, GENERIC_READ, OPEN_EXISTING);
  if (options.output == ChildOutput::file) {
    // FILE_APPEND_DATA sends every write to the end, and OPEN_ALWAYS creates the file when it is
    // missing.
    output = open_inheritable(options.output_file.c_str(), FILE_APPEND_DATA, OPEN_ALWAYS);
  } else {
    output = open_inheritable(NULL_DEVICE, GENERIC_WRITE, OPEN_EXISTING);
  }
  // If only one of the two opened, it stays in its member and the destructor closes it.
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Ausgabedatei für " + path_to_utf8(program.filename()) +
                                " konnte nicht geöffnet werden");
  }
}

void RedirectedHandles::build_list(const fs::path& program) {
  // The list must outlive the attribute list, since UpdateProcThreadAttribute keeps a pointer to
  // it rather than a copy.
  for (HANDLE h : {input, output, pipe_in, pipe_out}) {
    if (h != INVALID_HANDLE_VALUE) list.push_back(h);
  }
  SIZE_T size = 0;
  // This first call only reports the needed size and is expected to fail.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attr_buffer.resize(size);
  auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
  if (!InitializeProcThreadAttributeList(candidate, 1, 0, &size)) throw_setup_error(program);
  // attrs is set only after a successful initialisation, so the destructor deletes only a list
  // that was set up.
  attrs = candidate;
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.data(),
                                 list.size() * sizeof(HANDLE), nullptr, nullptr)) {
    throw_setup_error(program);
  }
}

}  // namespace taldrin
