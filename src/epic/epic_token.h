// The link to the player's Epic account: the one-time exchange of the
// authorisation code for tokens, the token file epic_token.json (one line,
// owner-only from the first byte), the renewal of the access token and the
// removal of the link. The file is read and written whole at every call.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "common/json_form.h"

namespace taldrin {

// An access token is handed out while it stays valid this much longer.
constexpr std::chrono::minutes EPIC_TOKEN_MARGIN{5};

// Exchanges the code (blanks and surrounding double quotes removed) for
// tokens, stores them and returns the name to show. EpicError on failure;
// a link that existed before then stays as it was.
std::string epic_connect(const std::optional<std::string>& auth_code);

// The token file's "displayName"; nullopt when there is no readable file or
// no such text. The link exists when this is a non-empty text.
std::optional<std::string> epic_account();

// Deletes the token file and logs it; never fails.
void epic_disconnect();

// A usable access token: the stored one while fresh, else a renewed one.
// When renewal is impossible or refused the link is removed. EpicError.
std::string _epic_access_token();

// Writes the four token members of Epic's answer; failures are swallowed.
void _epic_save_token(const Json& data);

// Whether `expires_at` (its first 19 characters as "%Y-%m-%dT%H:%M:%S", UTC)
// lies strictly later than `now` plus the margin.
bool _epic_token_fresh(const Json& expires_at, std::chrono::system_clock::time_point now);

}  // namespace taldrin
