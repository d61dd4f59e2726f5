#include "update/self_update.h"

namespace taldrin {

// Stand-ins until self-update is built: never an offer, nothing to swap.
void cleanup_old_build() {}
Json fetch_update_info(const std::string&) { return nullptr; }
std::optional<std::string> apply_update(const std::string&, const Json&) { return std::nullopt; }
std::optional<std::string> check_update(const std::string&) { return std::nullopt; }
void restart_into(const std::string&, const std::vector<std::string>&) {}

}  // namespace taldrin
