// The unit tests of self-update look at the whole daily log as one text.
#pragma once
#include <string>

#include "profile/log.h"

namespace taldrin::testing {

inline std::string whole_log() {
  std::string text;
  for (const auto& line : read_log()) text += line + "\n";
  return text;
}

}  // namespace taldrin::testing
