// How the server client turns an error answer into the player's message:
// the JSON "detail" when the server gave one, else "HTTP {code}".
#pragma once
#include <string>

namespace taldrin {

// The message for an answer with status `status` and body `body`.
std::string error_message_for(int status, const std::string& body);

}  // namespace taldrin
