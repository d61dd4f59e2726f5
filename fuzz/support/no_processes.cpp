/*
 * Link-time replacements that open nothing. Both open_window overloads and both start_epic_login
 * overloads bump one counter, which windows_opened reads and reset_windows_opened zeroes;
 * restart_into always reports failure.
 */
#include "support/no_processes.h"

#include "epic/epic_login.h"
#include "platform/tray_icon.h"
#include "update/self_update.h"
#include "window/window.h"

namespace fuzz {
namespace {

int opened = 0;

}  // namespace

int windows_opened() { return opened; }
void reset_windows_opened() { opened = 0; }

}  // namespace fuzz

namespace taldrin {

void open_window(const std::string&) { ++fuzz::opened; }
void open_window(const std::string&, const std::filesystem::path&) { ++fuzz::opened; }
void close_window() {}
std::optional<int> _window_pid() { return std::nullopt; }
void start_epic_login(const std::string&) { ++fuzz::opened; }
void start_epic_login(const std::string&, const std::filesystem::path&) { ++fuzz::opened; }
bool restart_into(const std::string&, const std::vector<std::string>&) { return false; }
void remove_tray_icon_now() {}

}  // namespace taldrin
