// Whether a file is readable by its owner only, as a test sees it. On Linux
// that is mode 0600. On Windows the file's access list may name only the
// current user and the system account: Wine keeps no access list of its own
// and derives one from the Unix mode that always names the system account.
#pragma once
#include <filesystem>

namespace taldrin::testing {

bool only_owner_can_read(const std::filesystem::path& path);

}  // namespace taldrin::testing
