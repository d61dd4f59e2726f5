// Environment variables as UTF-8. They serve only to find folders.
#pragma once
#include <optional>
#include <string>

namespace taldrin {

// The variable's value; nullopt when it is not set.
std::optional<std::string> get_env(const std::string& name);
// Sets the variable, or removes it when `value` is nullopt (tests use this).
void set_env(const std::string& name, const std::optional<std::string>& value);

}  // namespace taldrin
