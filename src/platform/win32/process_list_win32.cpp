// Process paths through EnumProcesses, OpenProcess with the limited query
// right and QueryFullProcessImageNameW, one reused path buffer.
#include "platform/process_list.h"

#include <windows.h>
#include <psapi.h>

#include "common/text.h"

namespace taldrin {
namespace {

constexpr DWORD MAX_PROCESSES = 4096;
constexpr DWORD PATH_CHARS = 32768;
constexpr DWORD QUERY_LIMITED = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION

}  // namespace

std::vector<std::string> running_executables() {
  std::vector<std::string> paths;
  std::vector<DWORD> ids(MAX_PROCESSES);
  DWORD filled = 0;
  if (!EnumProcesses(ids.data(), MAX_PROCESSES * sizeof(DWORD), &filled)) return paths;
  std::vector<wchar_t> buffer(PATH_CHARS);
  for (DWORD i = 0; i < filled / sizeof(DWORD); ++i) {
    if (ids[i] == 0) continue;
    HANDLE process = OpenProcess(QUERY_LIMITED, FALSE, ids[i]);
    if (!process) continue;
    DWORD size = PATH_CHARS;
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
      paths.push_back(wide_to_utf8(buffer.data()));  // up to the zero character
    CloseHandle(process);
  }
  return paths;
}

std::vector<ProcessClues> running_processes() {
  std::vector<ProcessClues> processes;
  for (std::string& path : running_executables()) processes.push_back({{}, {std::move(path)}, {}, {}});
  return processes;
}

// Opening a process is the cost of looking at it; nothing is kept between looks.
struct ProcessScan::Memory {};

ProcessScan::ProcessScan() = default;
ProcessScan::~ProcessScan() = default;

std::vector<ProcessClues> ProcessScan::processes() { return running_processes(); }

}  // namespace taldrin
