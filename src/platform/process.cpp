#include "platform/process.h"

#include <system_error>

namespace taldrin {
namespace {

constexpr auto KILL_WAIT = std::chrono::milliseconds(5000);

}  // namespace

std::optional<int> run_command(const std::filesystem::path& exe,
                               const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout) {
  try {
    ChildProcess child(exe, args, ChildOptions{ChildOutput::discard, {}, {}});
    if (auto code = child.wait_for(timeout)) return code;
    child.terminate();
    child.wait_for(KILL_WAIT);
  } catch (const std::system_error&) {
    // A program that cannot be started has no exit code to report.
  }
  return std::nullopt;
}

}  // namespace taldrin
