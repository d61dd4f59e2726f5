#include "epic/epic_login.h"

namespace taldrin {

// Stand-ins until the sign-in window is built.
void start_epic_login(const std::string&) {}
void run_epic_login(const std::string&) {}

}  // namespace taldrin
