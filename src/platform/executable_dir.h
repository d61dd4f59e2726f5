// The folder of the running executable, where files shipped with the
// installation lie beside the program.
#pragma once
#include <filesystem>

namespace taldrin {

// Empty when the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace taldrin
