/*
 * Loads the Epic client credentials and service hosts from the settings file beside the
 * executable, falling back to built-in public hosts, and builds the service addresses from them.
 * The settings are cached in one process-wide value guarded by a mutex: the first epic_settings
 * call reads the file, later calls return copies, and use_epic_settings replaces the cache. Each
 * address function fetches a fresh copy, so it reflects the latest replacement.
 */
#include "epic/epic_settings.h"

#include <mutex>
#include <optional>

#include "common/json_form.h"
#include "discovery/unicode_text.h"
#include "epic/epic_text.h"
#include "platform/process.h"
#include "platform/files.h"

namespace taldrin {
namespace {

constexpr const char* DEFAULT_WEB_BASE = "https://www.epicgames.com";
constexpr const char* DEFAULT_ACCOUNT_BASE = "https://account-public-service-prod03.ol.epicgames.com";
constexpr const char* DEFAULT_LAUNCHER_BASE = "https://launcher-public-service-prod06.ol.epicgames.com";
constexpr const char* DEFAULT_CATALOG_BASE = "https://catalog-public-service-prod06.ol.epicgames.com";

constexpr const char* REDIRECT_PATH = "/id/api/redirect?clientId=";
constexpr const char* REDIRECT_SUFFIX = "&responseType=code";
constexpr const char* LOGIN_PATH = "/id/login?redirectUrl=";
constexpr const char* OAUTH_PATH = "/account/api/oauth/token";
constexpr const char* ASSETS_PATH = "/launcher/api/public/assets/Windows?label=Live";
constexpr const char* CATALOG_PATH = "/catalog/api/shared/namespace/";
constexpr const char* CATALOG_SUFFIX = "/bulk/items";

std::mutex settings_mutex;
std::optional<EpicSettings> current;  // the process-wide settings, once read

// A missing key or a non-string value gives ""; strings are trimmed, so " 0123abcd " becomes
// "0123abcd".
std::string text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return (it != obj.end() && it->is_string()) ? trim_white_space(it->get_ref<const std::string&>()) : "";
}

// A host value: "http(s)://host[:port]" without trailing slashes, else the default.
std::string host_member(const Json& obj, const char* key, const char* fallback) {
  std::string value = text_member(obj, key);
  while (!value.empty() && value.back() == '/') value.pop_back();
  bool web = value.rfind("https://", 0) == 0 || value.rfind("http://", 0) == 0;
  return web && value.find('/', value.find("//") + 2) == std::string::npos ? value : fallback;
}

}  // namespace

EpicSettings default_epic_settings() {
  return {"", "", DEFAULT_WEB_BASE, DEFAULT_ACCOUNT_BASE, DEFAULT_LAUNCHER_BASE,
          DEFAULT_CATALOG_BASE};
}

EpicSettings read_epic_settings(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  auto parsed = bytes ? json_parse(*bytes) : std::nullopt;
  // A missing or unreadable file, invalid JSON and a top level that is not an object all give the
  // defaults, with no client.
  if (!parsed || !parsed->is_object()) return default_epic_settings();
  const Json& obj = *parsed;
  return {text_member(obj, "client_id"),
          text_member(obj, "client_secret"),
          host_member(obj, "web_base", DEFAULT_WEB_BASE),
          host_member(obj, "account_base", DEFAULT_ACCOUNT_BASE),
          host_member(obj, "launcher_base", DEFAULT_LAUNCHER_BASE),
          host_member(obj, "catalog_base", DEFAULT_CATALOG_BASE)};
}

EpicSettings epic_settings() {
  std::lock_guard lock(settings_mutex);
  // Located beside the executable, not in the working directory; read only once, even when that
  // read produced defaults.
  if (!current) current = read_epic_settings(current_executable().parent_path() / EPIC_SETTINGS_FILE);
  return *current;
}

void use_epic_settings(const EpicSettings& settings) {
  std::lock_guard lock(settings_mutex);
  current = settings;
}

std::string epic_redirect_url() {
  auto s = epic_settings();
  // client_id is inserted as it stands, without encoding.
  return s.web_base + REDIRECT_PATH + s.client_id + REDIRECT_SUFFIX;
}

std::string epic_login_url() {
  // The whole redirect address is percent-encoded, so its '?', '=' and '&' stay inside the
  // redirectUrl value.
  return epic_settings().web_base + LOGIN_PATH + percent_encode_full(epic_redirect_url());
}

std::string epic_oauth_url() { return epic_settings().account_base + OAUTH_PATH; }

std::string epic_assets_url() { return epic_settings().launcher_base + ASSETS_PATH; }

std::string epic_catalog_url(const std::string& encoded_namespace) {
  return epic_settings().catalog_base + CATALOG_PATH + encoded_namespace + CATALOG_SUFFIX;
}

}  // namespace taldrin
