#include "platform/tray_icon.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <stdexcept>

#include "platform/win32/tray_window.h"

namespace taldrin {
namespace {

// The hidden window behind this thread's tray icon.
HWND removal_test_tray_window() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) != TRAY_WINDOW_CLASS) return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The notification area still knows the icon exactly when it takes a change to it.
bool removal_test_icon_shown(HWND hwnd) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = hwnd;
  d.uID = 1;
  d.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &d);
}

// After a confirmed update the process ends without unwinding; the icon must
// be gone by then, not left for the pointer to find.
TEST(TrayIconRemoval, RemovesTheShownIconWithoutItsObject) {
  TrayIconSpec spec{"taldrin", RgbaImage{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)},
                    "Taldrin-Tracker", {}};
  std::optional<TrayIcon> icon;
  try {
    icon.emplace(std::move(spec));
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no notification area here: " << e.what();
  }
  const HWND hwnd = removal_test_tray_window();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(removal_test_icon_shown(hwnd));
  remove_tray_icon_now();
  EXPECT_FALSE(removal_test_icon_shown(hwnd));
  remove_tray_icon_now();  // nothing left: no harm
}

}  // namespace
}  // namespace taldrin
