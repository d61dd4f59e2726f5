/*
 * Shows a notification-area icon with a tooltip and a right-click menu, driven by a hidden
 * top-level window. The constructor builds the icon from an RGBA image and creates the window with
 * the Impl pointer as its creation parameter; tray_proc then routes each message to Impl::handle.
 * run must be called on the thread that built the object, since only that thread receives the
 * window's messages, and it loops until stop posts MSG_STOP. set_tooltip stores text under a mutex
 * and posts a message, so the window thread makes the shell call.
 */
#include "platform/tray_icon.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <stdexcept>

#include "common/text.h"
#include "platform/session_end.h"
#include "platform/win32/power_broadcast.h"
#include "platform/win32/tray_window.h"

namespace taldrin {
namespace {

constexpr UINT ICON_UID = 1;
// Private messages in the WM_APP range: the icon's mouse callback, a tooltip refresh and a request
// to leave the loop.
constexpr UINT MSG_NOTIFY = WM_APP + 1;
constexpr UINT MSG_TOOLTIP = WM_APP + 2;
constexpr UINT MSG_STOP = WM_APP + 3;
// Ten attempts 500 ms apart, so the constructor may block about five seconds before giving up.
constexpr int ADD_ATTEMPTS = 10;
constexpr DWORD ADD_RETRY_MS = 500;

// The window of the icon shown now, for remove_tray_icon_now; one icon per process.
std::atomic<HWND> g_shown_icon_window{nullptr};

void delete_icon_of(HWND hwnd) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = hwnd;
  d.uID = ICON_UID;
  Shell_NotifyIconW(NIM_DELETE, &d);
}

HICON icon_from(const RgbaImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = image.width;
  header.bV5Height = -image.height;  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) throw std::runtime_error("Symbolbild nicht erzeugbar");
  auto* out = static_cast<std::uint8_t*>(bits);
  // RGBA bytes are stored as BGRA, matching the masks above in a little-endian 32-bit pixel; alpha
  // is kept.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    out[i + 0] = image.pixels[i + 2];
    out[i + 1] = image.pixels[i + 1];
    out[i + 2] = image.pixels[i + 0];
    out[i + 3] = image.pixels[i + 3];
  }
  // With an alpha channel the mask is not looked at, but it must exist.
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>((image.width + 15) / 16 * 2) * image.height, 0);
  // The mask has one bit per pixel, with each row padded to 16 bits: a 20-pixel-wide image takes
  // (20+15)/16*2 = 4 bytes per row.
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, zeros.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = color;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted once the icon
  // exists.
  DeleteObject(mask);
  DeleteObject(color);
  if (!icon) throw std::runtime_error("Symbol nicht erzeugbar");
  return icon;
}

}  // namespace

struct TrayIcon::Impl {
  TrayIconSpec spec;
  HWND hwnd = nullptr;
  HICON icon = nullptr;
  // Message ID the shell broadcasts when the taskbar is recreated; zero if registration failed,
  // which handle checks.
  UINT taskbar_created = 0;
  // Guards tip, which set_tooltip writes from any thread while the window thread reads it in
  // data().
  std::mutex tip_mutex;
  std::wstring tip;

  NOTIFYICONDATAW data(UINT flags) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof(d);
    d.hWnd = hwnd;
    d.uID = ICON_UID;
    d.uFlags = flags;
    d.uCallbackMessage = MSG_NOTIFY;
    d.hIcon = icon;
    std::lock_guard lock(tip_mutex);
    // At most 127 characters are copied, and the zeroed struct keeps the last one as the
    // terminator, so a longer tooltip is cut.
    wcsncpy(d.szTip, tip.c_str(), ARRAYSIZE(d.szTip) - 1);
    return d;
  }

  bool add() {
    NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    return Shell_NotifyIconW(NIM_ADD, &d);
  }

  void show_tip() {
    NOTIFYICONDATAW d = data(NIF_TIP);
    Shell_NotifyIconW(NIM_MODIFY, &d);
    // The hidden window carries the tooltip as its title, where other
    // programs can read it.
    SetWindowTextW(hwnd, d.szTip);
  }

  void remove() {
    NOTIFYICONDATAW d = data(0);
    Shell_NotifyIconW(NIM_DELETE, &d);
  }

  // Built anew each time it opens, so the check marks are current.
  HMENU build_menu() {
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < spec.menu.size(); ++i) {
      const TrayMenuItem& item = spec.menu[i];
      // Item i gets command TRAY_FIRST_COMMAND + i, so a command maps straight back to its spec
      // entry; an empty text makes a separator.
      const UINT command = TRAY_FIRST_COMMAND + static_cast<UINT>(i);
      if (item.text.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      bool checked = false;
      // A check callback that throws leaves the item unchecked instead of breaking the menu.
      try {
        checked = item.checked && item.checked();
      } catch (...) {
      }
      AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), command, utf8_to_wide(item.text).c_str());
      if (item.is_default) SetMenuDefaultItem(menu, command, FALSE);
    }
    return menu;
  }

  // Answers TRAY_MSG_CHECKED_ITEMS with bit i set when item i is checked: items 0 and 2 checked
  // give 5.
  LRESULT checked_items() {
    HMENU menu = build_menu();
    LRESULT bits = 0;
    for (std::size_t i = 0; i < spec.menu.size(); ++i) {
      if (GetMenuState(menu, TRAY_FIRST_COMMAND + static_cast<UINT>(i), MF_BYCOMMAND) & MF_CHECKED)
        bits |= LRESULT(1) << i;
    }
    DestroyMenu(menu);
    return bits;
  }

  void show_menu() {
    HMENU menu = build_menu();
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    SetForegroundWindow(hwnd);
    const UINT command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd,
                                        nullptr);
    // Posting an empty message after the menu lets the next popup open and close normally.
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (command) run_command(command);
  }

  void run_default() {
    // A left click runs every item marked default, in menu order.
    for (std::size_t i = 0; i < spec.menu.size(); ++i)
      if (spec.menu[i].is_default) run_command(TRAY_FIRST_COMMAND + static_cast<UINT>(i));
  }

  void run_command(UINT command) {
    // The lower bound is checked first so the unsigned subtraction cannot wrap; commands outside
    // the menu are ignored.
    if (command < TRAY_FIRST_COMMAND || command - TRAY_FIRST_COMMAND >= spec.menu.size()) return;
    const TrayMenuItem& item = spec.menu[command - TRAY_FIRST_COMMAND];
    if (!item.action) return;
    try {
      item.action();
    } catch (...) {
      // The actions report their own failures; the loop goes on.
    }
  }

  LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case MSG_NOTIFY:
        switch (LOWORD(lparam)) {
          case WM_LBUTTONUP:
            run_default();
            return 0;
          case WM_RBUTTONUP:
          case WM_CONTEXTMENU:
            show_menu();
            return 0;
        }
        return 0;
      case MSG_TOOLTIP:
        show_tip();
        return 0;
      case MSG_STOP:
        PostQuitMessage(0);
        return 0;
      case WM_COMMAND:
        run_command(LOWORD(wparam));
        return 0;
      case TRAY_MSG_CHECKED_ITEMS:
        return checked_items();
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        // The running games go into the queue before Windows ends us.
        if (wparam) run_session_end();
        return 0;
      case WM_POWERBROADCAST:
        return on_power_broadcast(wparam);
    }
    if (taskbar_created && msg == taskbar_created) {
      // Explorer was restarted: its new notification area knows no icons.
      add();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
};

namespace {

LRESULT CALLBACK tray_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    // WM_NCCREATE comes before the other creation messages and carries the Impl pointer given to
    // CreateWindowExW, which is stored for the messages that follow.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<TrayIcon::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Until the constructor sets hwnd, messages sent during window creation go to the default
  // handler.
  if (!impl || !impl->hwnd) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return impl->handle(msg, wparam, lparam);
}

}  // namespace

TrayIcon::TrayIcon(TrayIconSpec spec) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.spec = std::move(spec);
  m.tip = utf8_to_wide(m.spec.tooltip);
  m.icon = icon_from(m.spec.image);
  m.taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

  WNDCLASSW wc{};
  wc.lpfnWndProc = tray_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = TRAY_WINDOW_CLASS;
  RegisterClassW(&wc);
  // A hidden top-level window rather than a message-only one: only
  // top-level windows hear "TaskbarCreated" and the session's end.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_WINDOW_CLASS, L"", WS_POPUP, 0, 0,
                              0, 0, nullptr, nullptr, wc.hInstance, impl_.get());
  // The icon made above is freed here because no destructor runs for a throwing constructor.
  if (!hwnd) {
    DestroyIcon(m.icon);
    throw std::runtime_error("Fenster für das Symbol nicht erzeugbar");
  }
  m.hwnd = hwnd;
  // The notification area may still be busy right after sign-in.
  SetWindowTextW(hwnd, m.tip.c_str());
  for (int attempt = 0; attempt < ADD_ATTEMPTS; ++attempt) {
    if (m.add()) {
      // Only an icon that was really added becomes the one remove_tray_icon_now can reach.
      g_shown_icon_window = hwnd;
      return;
    }
    Sleep(ADD_RETRY_MS);
  }
  DestroyWindow(hwnd);
  DestroyIcon(m.icon);
  throw std::runtime_error("Shell_NotifyIcon nahm das Symbol nicht an");
}

TrayIcon::~TrayIcon() {
  HWND mine = impl_->hwnd;
  // The global is cleared only while it still names this window, so an icon shown later stays
  // reachable.
  g_shown_icon_window.compare_exchange_strong(mine, nullptr);
  impl_->remove();
  DestroyWindow(impl_->hwnd);
  DestroyIcon(impl_->icon);
}

void TrayIcon::set_tooltip(const std::string& text) {
  {
    std::lock_guard lock(impl_->tip_mutex);
    impl_->tip = utf8_to_wide(text);
  }
  PostMessageW(impl_->hwnd, MSG_TOOLTIP, 0, 0);
}

void TrayIcon::run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The icon goes at once, not only when the object does.
  impl_->remove();
}

std::string TrayIcon::missing_reason() const { return {}; }

// Posting lets any thread call this; the window thread then quits the loop in run.
void TrayIcon::stop() { PostMessageW(impl_->hwnd, MSG_STOP, 0, 0); }

void remove_tray_icon_now() {
  // The exchange clears the global in the same step, so repeated calls delete the icon only once.
  if (HWND hwnd = g_shown_icon_window.exchange(nullptr)) delete_icon_of(hwnd);
}

}  // namespace taldrin
