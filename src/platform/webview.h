// The embedded web-view window: a window showing one address, whose loop
// runs on the main thread, once per process. Neither build carries a web-view
// engine (WebView2 on Windows, WebKitGTK on Linux are not built in), so it
// reports itself unavailable and the app-mode browser window serves instead.
#pragma once
#include <string>

namespace taldrin {

// Shows `url` in a window and returns when the player has closed it. Throws
// TaldrinError with the reason when no embedded window can be shown.
void run_webview(const std::string& title, const std::string& url, int width, int height);

}  // namespace taldrin
