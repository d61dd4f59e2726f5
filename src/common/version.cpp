#include "common/version.h"

// The build may name another version or build kind for this object alone.
#ifndef TALDRIN_BUILD_VERSION
#define TALDRIN_BUILD_VERSION "1.9.0"
#endif
#ifndef TALDRIN_BUILD_FROZEN
#define TALDRIN_BUILD_FROZEN TALDRIN_FROZEN
#endif

namespace taldrin {

extern const std::string_view VERSION = TALDRIN_BUILD_VERSION;
extern const bool FROZEN = TALDRIN_BUILD_FROZEN;

}  // namespace taldrin
