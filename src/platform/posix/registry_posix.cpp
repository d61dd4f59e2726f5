// Linux has no registry: every key counts as one that cannot be opened.
#include "platform/registry.h"

namespace taldrin {

bool registry_available() { return false; }

RegistryText read_registry_text(RegistryHive, const std::string&, const std::string&) {
  return {RegistryStatus::no_key, {}};
}

}  // namespace taldrin
