// The control server's routes: which request target reaches which operation
// of the tracker, and the JSON answers the page and the program's own other
// processes read. A route is chosen by the first prefix of its method's table
// that the raw target begins with. Requests reach it only past the checks of
// request_guard.h.
#pragma once
#include <cstdint>
#include <string>

#include "common/json_form.h"

namespace taldrin {

class ControlGate;
class Tracker;

// One answer: status, content type and body; sent with exactly those two
// headers (and the body's length).
struct UiAnswer {
  unsigned status = 200;
  std::string content_type;
  std::string body;
};

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr const char* HTML_TYPE = "text/html; charset=utf-8";

// An answer with `obj` written as one JSON line.
UiAnswer json_answer(const Json& obj, unsigned status = 200);

// Built for each request; `gate` is the server's own: its port for the
// addresses it hands to the window and the Epic sign-in process, its key and
// tickets for the ticket routes.
class UIHandler {
 public:
  UIHandler(Tracker& tracker, ControlGate& gate) : tracker_(tracker), gate_(gate) {}

  // The method's route table; 501 for methods other than GET and POST.
  // `ticket` is the request's X-Taldrin-Ticket header ("" when absent).
  UiAnswer handle(const std::string& method, const std::string& target, const std::string& body,
                  const std::string& ticket = "");
  UiAnswer do_GET(const std::string& target);
  UiAnswer do_POST(const std::string& target, const std::string& body, const std::string& ticket = "");

 private:
  UiAnswer epic(const std::string& body);
  UiAnswer login(const std::string& body);

  Tracker& tracker_;
  ControlGate& gate_;
};

}  // namespace taldrin
