// The control page: the one HTML document (control_page.html beside this
// header) that is the player's whole interface, compiled into the program at
// build time and served unchanged.
#pragma once
#include <string_view>

namespace taldrin {

// The page's UTF-8 bytes.
std::string_view control_page();

}  // namespace taldrin
