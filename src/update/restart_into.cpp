// The restart into the new build after a swap, and the way back when the new
// build cannot be started.
#include <chrono>
#include <exception>

#include "common/text.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/settings.h"
#include "update/restart_handover.h"
#include "update/self_update.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace taldrin {
namespace {

// The new build waits for this process to end, so it can only have ended
// this early when it failed to load or start.
constexpr std::chrono::seconds START_CHECK{2};

int own_pid() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(::getpid());
#endif
}

// Starts the new build; throws when it cannot be started or ends at once
// with a failure status.
void start_new_build(const std::string& path, const std::vector<std::string>& argv) {
  ChildOptions options;
  options.extra_env.emplace_back(std::string(REPLACES_PID_ENV), std::to_string(own_pid()));
  ChildProcess child(path_from_utf8(path), restart_arguments(argv), options);
  if (auto code = child.wait_for(START_CHECK); code && *code != 0)
    throw std::runtime_error("die neue Fassung endete sofort mit Status " + std::to_string(*code));
}

}  // namespace

std::vector<std::string> restart_arguments(const std::vector<std::string>& argv) {
  std::vector<std::string> args;
  for (size_t i = 1; i < argv.size(); ++i)
    if (argv[i] != "--no-update" && argv[i] != "--auto-update") args.push_back(argv[i]);
  return args;
}

bool restart_into(const std::string& path, const std::vector<std::string>& argv) {
  try {
    start_new_build(path, argv);
    return true;
  } catch (const std::exception& e) {
    const bool back = swap_back(swap_files_for(path_from_utf8(path)));
    if (back) save_config({{"pending_notice", ""}});
    log(std::string("Neustart fehlgeschlagen: ") + e.what() +
        (back ? " — die bisherige Fassung läuft weiter"
              : " — die bisherige Fassung ließ sich nicht zurückholen"));
    return false;
  }
}

}  // namespace taldrin
