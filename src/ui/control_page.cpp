#include "ui/control_page.h"

namespace taldrin {

// Generated at build time from control_page.html (cmake/EmbedFile.cmake).
extern const char CONTROL_PAGE_BYTES[];
extern const unsigned long long CONTROL_PAGE_SIZE;

std::string_view control_page() { return std::string_view(CONTROL_PAGE_BYTES, CONTROL_PAGE_SIZE); }

}  // namespace taldrin
