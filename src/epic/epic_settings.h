// The six Epic settings supplied with the installation, and the addresses
// built from them. They come from the file epic.json beside the executable:
//   {"client_id": "…", "client_secret": "…", "web_base": "https://…",
//    "account_base": "…", "launcher_base": "…", "catalog_base": "…"}
// Missing hosts fall back to Epic's public services; the client identifier
// and secret have no default, and without them linking is refused.
#pragma once
#include <filesystem>
#include <string>

namespace taldrin {

constexpr const char* EPIC_SETTINGS_FILE = "epic.json";

struct EpicSettings {
  std::string client_id;      // EPIC_CLIENT_ID
  std::string client_secret;  // EPIC_CLIENT_SECRET, never logged or shown
  std::string web_base;       // EPIC_WEB_BASE
  std::string account_base;   // EPIC_ACCOUNT_BASE
  std::string launcher_base;  // EPIC_LAUNCHER_BASE
  std::string catalog_base;   // EPIC_CATALOG_BASE

  bool has_client() const { return !client_id.empty() && !client_secret.empty(); }
};

// Epic's public hosts and no client.
EpicSettings default_epic_settings();

// The settings in `file`; defaults for what is missing or malformed, and for a
// missing or unreadable file.
EpicSettings read_epic_settings(const std::filesystem::path& file);

// The settings of this process: read once from epic.json beside the executable.
EpicSettings epic_settings();
// Replaces them for the rest of the process (tests point the hosts at a fake).
void use_epic_settings(const EpicSettings& settings);

// The addresses of the current settings.
std::string epic_redirect_url();  // _EPIC_REDIRECT: the page showing the code
std::string epic_login_url();     // EPIC_LOGIN_URL: sign-in, then the redirect page
std::string epic_oauth_url();     // EPIC_OAUTH: the token endpoint
std::string epic_assets_url();    // EPIC_ASSETS: owned items
// EPIC_CATALOG with {ns} replaced by the already encoded namespace.
std::string epic_catalog_url(const std::string& encoded_namespace);

}  // namespace taldrin
