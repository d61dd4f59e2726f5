// The only two ways the program talks to Epic's account, launcher and
// catalogue services: the token request (client credentials, form body) and
// the authorised read (bearer token). Every failure is an EpicError with a
// German message; no token, code or secret ever appears in one.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/json_form.h"

namespace taldrin {

constexpr std::chrono::seconds EPIC_TOKEN_TIMEOUT{30};
constexpr std::chrono::seconds EPIC_READ_TIMEOUT{60};

// Form fields in the order they are sent.
using EpicForm = std::vector<std::pair<std::string, std::string>>;

// POST to the token endpoint; Epic's answer object. EpicError with Epic's
// "errorMessage", "Epic antwortete mit HTTP {status}" or
// "Epic nicht erreichbar: {reason}"; also when no client is configured.
Json _epic_post_token(const EpicForm& payload);

// GET of `url` with the access token; Epic's answer (array or object).
Json _epic_get(const std::string& url, const std::string& token);

}  // namespace taldrin
