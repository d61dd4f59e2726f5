/*
 * Without WebKitGTK built in, run_webview always throws TaldrinError with a message instead of
 * opening a window.
 */
#include "platform/webview.h"

#include "common/errors.h"

namespace taldrin {
namespace {

constexpr const char* UNAVAILABLE =
    "kein eingebettetes Browserfenster verfügbar: WebKitGTK ist nicht eingebaut";

}  // namespace

void run_webview(const std::string&, const std::string&, int, int) { throw TaldrinError(UNAVAILABLE); }

}  // namespace taldrin
