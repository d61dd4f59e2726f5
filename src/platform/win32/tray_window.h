// The hidden window behind the tray icon, as other processes (tests) reach
// it: its class, the command of the first menu item (the n-th item has
// TRAY_FIRST_COMMAND + n; WM_COMMAND with it runs the item as a click
// would), a message answering which items carry a check mark now, and the
// window's title, which is the icon's tooltip.
#pragma once
#include <windows.h>

namespace taldrin {

constexpr const wchar_t* TRAY_WINDOW_CLASS = L"TaldrinTrackerTray";
constexpr UINT TRAY_FIRST_COMMAND = 100;
// Answer: bit n set when item n is checked in the menu as it would open now.
constexpr UINT TRAY_MSG_CHECKED_ITEMS = WM_APP + 4;

}  // namespace taldrin
