// The two failure types of the program. Each carries one German message meant
// for the player; callers catch them at named places, store and log the text.
#pragma once
#include <stdexcept>
#include <string>

namespace taldrin {

// Server, sign-in and configuration failures.
class TaldrinError : public std::runtime_error {
 public:
  explicit TaldrinError(const std::string& message) : std::runtime_error(message) {}
};

// Epic account and library failures.
class EpicError : public std::runtime_error {
 public:
  explicit EpicError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace taldrin
