/*
 * Lookups over the raw argument list, and the start line written at launch with the password value
 * masked.
 */
#include "app/arguments.h"

#include <algorithm>

#include "common/version.h"

namespace taldrin {
namespace {

constexpr std::string_view PASSWORD_OPTION = "--password";
constexpr std::string_view MASKED = "***";

}  // namespace

bool Arguments::has(std::string_view option) const {
  return std::find(list_.begin(), list_.end(), option) != list_.end();
}

std::optional<std::string> Arguments::value(std::string_view option) const {
  auto it = std::find(list_.begin(), list_.end(), option);
  // An option given as the last argument has no value and yields nullopt.
  if (it == list_.end() || std::next(it) == list_.end()) return std::nullopt;
  return *std::next(it);
}

std::string start_line_arguments(const Arguments& args) {
  const auto& list = args.list();
  // A list holding only the program name (or nothing) gives "keine".
  if (list.size() <= 1) return "keine";
  std::string out;
  for (size_t i = 1; i < list.size(); ++i) {
    if (i > 1) out += ' ';
    // Index 0 is skipped, and an item is masked when the one before it is --password, e.g. prog
    // --password x -v gives "--password *** -v".
    out += list[i - 1] == PASSWORD_OPTION ? std::string(MASKED) : list[i];
  }
  return out;
}

std::string start_line(const Arguments& args) {
  return "\xE2\x80\x94 Start \xE2\x80\x94 Tracker " + std::string(VERSION) +
         ", frozen=" + (FROZEN ? "True" : "False") + ", Argumente: " + start_line_arguments(args);
}

}  // namespace taldrin
