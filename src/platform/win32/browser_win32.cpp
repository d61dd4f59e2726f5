#include "platform/browser.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "common/text.h"

namespace taldrin {
namespace {

// ShellExecute reports success with a value above this one.
constexpr INT_PTR SHELL_EXECUTE_OK_ABOVE = 32;

}  // namespace

bool open_default_browser(const std::string& url) {
  if (!is_web_address(url)) return false;
  // Some protocol handlers need COM on the calling thread.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", utf8_to_wide(url).c_str(), nullptr, nullptr,
                                   SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
  return reinterpret_cast<INT_PTR>(result) > SHELL_EXECUTE_OK_ABOVE;
}

std::vector<std::string> app_browser_commands() { return {"msedge", "chrome"}; }

bool browser_needs_no_sandbox() { return false; }

std::optional<std::string> default_program_folder(const std::string& variable) {
  if (variable == "PROGRAMFILES(X86)") return "C:\\Program Files (x86)";
  if (variable == "PROGRAMFILES") return "C:\\Program Files";
  return std::nullopt;
}

}  // namespace taldrin
