// Reading text values from the Windows registry. Other platforms have no
// registry: there every key counts as one that cannot be opened.
#pragma once
#include <string>

namespace taldrin {

enum class RegistryHive { current_user, local_machine };

enum class RegistryStatus {
  ok,          // text holds the value's data
  no_key,      // the key cannot be opened for reading
  no_value,    // the key has no value of that name
  unreadable,  // the value exists but cannot be read or is not text
};

struct RegistryText {
  RegistryStatus status = RegistryStatus::no_key;
  std::string text;  // UTF-8
};

// Whether this platform has a registry at all.
bool registry_available();

// The text value `name` of `key` (a path such as "Software\\Valve\\Steam").
RegistryText read_registry_text(RegistryHive hive, const std::string& key, const std::string& name);

}  // namespace taldrin
