/*
 * Checks the settings reader and the address builders: file values are trimmed and kept, invalid
 * hosts fall back one by one, a missing or truncated file gives defaults without a client, and
 * every address is built from the current settings. The address test replaces the process-wide
 * settings and puts the saved copy back at the end, because later tests in the process share them.
 */
#include "epic/epic_settings.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace taldrin {
namespace {

TEST(EpicSettingsTest, FileValuesOverrideDefaultsAndBadOnesFallBack) {
  testing::TempDir dir;
  auto file = dir.path() / "epic.json";
  // Each host value tests one rule: trailing slash dropped, wrong scheme, path after the host, and
  // a value that is not a string.
  testing::write_bytes(file, R"({"client_id": " 0123abcd ", "client_secret": "s3",
    "web_base": "http://127.0.0.1:5000/", "account_base": "ftp://x",
    "launcher_base": "https://h/path", "catalog_base": 7})");
  auto s = read_epic_settings(file);
  auto d = default_epic_settings();
  EXPECT_EQ(s.client_id, "0123abcd");
  EXPECT_EQ(s.client_secret, "s3");
  EXPECT_EQ(s.web_base, "http://127.0.0.1:5000");
  EXPECT_EQ(s.account_base, d.account_base);
  EXPECT_EQ(s.launcher_base, d.launcher_base);
  EXPECT_EQ(s.catalog_base, d.catalog_base);
  EXPECT_TRUE(s.has_client());
}

TEST(EpicSettingsTest, MissingOrBrokenFileGivesPublicHostsWithoutClient) {
  testing::TempDir dir;
  testing::write_bytes(dir.path() / "broken.json", "{\"client_id\": ");
  // A file that does not exist and one with truncated JSON behave alike.
  for (auto name : {"missing.json", "broken.json"}) {
    auto s = read_epic_settings(dir.path() / name);
    EXPECT_FALSE(s.has_client()) << name;
    EXPECT_EQ(s.account_base, "https://account-public-service-prod03.ol.epicgames.com") << name;
  }
}

TEST(EpicSettingsTest, AddressesAreBuiltFromTheSettings) {
  // Fetching first also triggers the one-time file read, so the restore puts back what other tests
  // would otherwise see.
  auto saved = epic_settings();
  EpicSettings s = default_epic_settings();
  s.client_id = "34a02cf8f4414e29b15921876da36f9a";
  s.web_base = "https://web.example";
  s.account_base = "https://acc.example";
  s.launcher_base = "https://launch.example";
  s.catalog_base = "https://cat.example";
  use_epic_settings(s);
  EXPECT_EQ(epic_redirect_url(),
            "https://web.example/id/api/redirect?clientId=34a02cf8f4414e29b15921876da36f9a"
            "&responseType=code");
  EXPECT_EQ(epic_login_url(),
            "https://web.example/id/login?redirectUrl=https%3A%2F%2Fweb.example%2Fid%2Fapi%2F"
            "redirect%3FclientId%3D34a02cf8f4414e29b15921876da36f9a%26responseType%3Dcode");
  EXPECT_EQ(epic_oauth_url(), "https://acc.example/account/api/oauth/token");
  EXPECT_EQ(epic_assets_url(), "https://launch.example/launcher/api/public/assets/Windows?label=Live");
  EXPECT_EQ(epic_catalog_url("ns%20x"), "https://cat.example/catalog/api/shared/namespace/ns%20x/bulk/items");
  use_epic_settings(saved);
}

}  // namespace
}  // namespace taldrin
