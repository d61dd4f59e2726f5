// Registry text values as a hostile or broken installation may have stored
// them: very long, with zero characters inside or none at the end, halves of
// UTF-16 surrogate pairs, odd byte counts, other value types. Reading never
// fails outward, and text ends at its first zero character.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "discovery/steam_library.h"
#include "platform/registry.h"

namespace taldrin {
namespace {

// One value stored raw under the test key: its type and exact bytes, plus the status and text that
// read_registry_text must give back.
struct HostileValue {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
  RegistryStatus status;
  std::string text;  // expected UTF-8 when status is ok
};

// The raw UTF-16 bytes without a terminating zero, so each case adds its own zeros or leaves them
// out.
std::vector<BYTE> bytes_of(const std::wstring& wide) {
  const auto* p = reinterpret_cast<const BYTE*>(wide.data());
  return std::vector<BYTE>(p, p + wide.size() * sizeof(wchar_t));
}

std::vector<HostileValue> hostile_values() {
  // A value far longer than MAX_PATH checks that long text is read in full.
  const std::wstring long_text(100000, L'a');
  // The cases expect text to end at its first zero character, an odd trailing byte to be dropped,
  // lone surrogates to become U+FFFD, and REG_EXPAND_SZ to be read unexpanded. Number, binary and
  // multi-string types are to be refused as unreadable.
  return {
      {"long", REG_SZ, bytes_of(long_text + L'\0'), RegistryStatus::ok, std::string(100000, 'a')},
      {"no terminator", REG_SZ, bytes_of(L"C:\\Steam"), RegistryStatus::ok, "C:\\Steam"},
      {"zero inside", REG_SZ, bytes_of(std::wstring(L"C:\\Steam\0C:\\Evil\0", 17)), RegistryStatus::ok, "C:\\Steam"},
      {"only zeros", REG_SZ, bytes_of(std::wstring(4, L'\0')), RegistryStatus::ok, ""},
      {"empty", REG_SZ, {}, RegistryStatus::ok, ""},
      {"odd byte count", REG_SZ, {'C', 0, ':', 0, '\\'}, RegistryStatus::ok, "C:"},
      {"lone high surrogate", REG_SZ, bytes_of(std::wstring(L"C:\\") + wchar_t(0xD800) + L"x"),
       RegistryStatus::ok, "C:\\\xEF\xBF\xBDx"},
      {"lone low surrogate at the end", REG_SZ, bytes_of(std::wstring(L"C:\\") + wchar_t(0xDC00)),
       RegistryStatus::ok, "C:\\\xEF\xBF\xBD"},
      {"expandable", REG_EXPAND_SZ, bytes_of(std::wstring(L"%ProgramFiles%\\Steam\0", 21)), RegistryStatus::ok,
       "%ProgramFiles%\\Steam"},
      {"number", REG_DWORD, {1, 0, 0, 0}, RegistryStatus::unreadable, ""},
      {"binary", REG_BINARY, {0xFF, 0xFE, 0x00}, RegistryStatus::unreadable, ""},
      {"several texts", REG_MULTI_SZ, bytes_of(std::wstring(L"a\0b\0\0", 5)), RegistryStatus::unreadable, ""},
  };
}

class HostileRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID in the key name keeps test runs side by side from sharing one key.
    key_ = "Software\\TaldrinTracker-Test-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, utf8_to_wide(key_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &handle_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(handle_);
    // The whole key tree is deleted, so nothing stays in the user's registry even after a failed
    // check.
    RegDeleteTreeW(HKEY_CURRENT_USER, utf8_to_wide(key_).c_str());
  }
  void store(const HostileValue& v) {
    ASSERT_EQ(RegSetValueExW(handle_, utf8_to_wide(v.name).c_str(), 0, v.type, v.data.data(),
                             static_cast<DWORD>(v.data.size())),
              ERROR_SUCCESS)
        << v.name;
  }

  std::string key_;
  HKEY handle_ = nullptr;
};

TEST_F(HostileRegistry, ValuesReadAsTextOrRefused) {
  for (const auto& v : hostile_values()) {
    // All cases share one key; each value name differs, so earlier values stay but are never read
    // again.
    store(v);
    RegistryText read = read_registry_text(RegistryHive::current_user, key_, v.name);
    EXPECT_EQ(read.status, v.status) << v.name;
    EXPECT_EQ(read.text, v.text) << v.name;
  }
  // A missing value and a missing key are reported with different statuses.
  EXPECT_EQ(read_registry_text(RegistryHive::current_user, key_, "missing").status, RegistryStatus::no_value);
  EXPECT_EQ(read_registry_text(RegistryHive::current_user, key_ + "\\missing", "x").status,
            RegistryStatus::no_key);
}

TEST_F(HostileRegistry, SteamRootFromHostileValuesIsNeverAPathThatDoesNotExist) {
  for (const auto& v : hostile_values()) {
    store(v);
    // A reader that ignores the hive, key and name it is asked for and always answers with the one
    // value stored for this case.
    RegistryReader read = [&](RegistryHive, const std::string&, const std::string&) {
      return read_registry_text(RegistryHive::current_user, key_, v.name);
    };
    // Whatever _steam_root_from makes of the value, any root it returns must be an existing
    // folder; returning none also passes.
    auto root = _steam_root_from(&read, {});
    if (root) {
      std::error_code ec;
      EXPECT_TRUE(std::filesystem::is_directory(*root, ec)) << v.name;
    }
  }
}

}  // namespace
}  // namespace taldrin
