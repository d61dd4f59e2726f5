#include "ui/control_server.h"

namespace taldrin {

// Stand-in until the control server is built: no page is served yet.
std::string start_ui_server(Tracker&) { return "http://127.0.0.1:0/"; }

}  // namespace taldrin
