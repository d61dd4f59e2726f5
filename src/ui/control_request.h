// One request to the control server from its bytes to its answer: the HTTP
// parse, the refusals of request_guard.h and the routes of UIHandler. The
// socket side (control_server.cpp) reads with the same parser settings and
// calls the same pieces; answer_request_bytes runs the whole way without a
// socket, for tests and fuzzing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http.hpp>

#include "ui/control_gate.h"
#include "ui/request_guard.h"
#include "ui/ui_handler.h"

namespace taldrin {

class Tracker;

constexpr std::uint32_t MAX_HEADER_BYTES = 16 * 1024;

using UiParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// A parser with the control server's limits.
void limit_parser(UiParser& parser);

// What the checks need from a parsed head.
RequestHead head_of(const UiParser& parser);

// The refusal answer (403 or 413) for a parsed head, nullopt when it may be served.
std::optional<UiAnswer> refusal_answer(const UiParser& parser, const ControlGate& gate);

// The routed answer to a request read in full that passed the checks.
UiAnswer answer_parsed(const UiParser& parser, Tracker& tracker, ControlGate& gate);

// 413: the body is larger than the server reads.
UiAnswer too_large();

// The answer's bytes: HTTP/1.1 status line, Content-Type, Content-Length,
// "Connection: close", the rules that keep the page out of frames and
// browsers from guessing types or passing the address on, and the body.
std::string answer_bytes(const UiAnswer& answer);

// The whole handling of one request given as the bytes a client sent, for
// the server behind `gate` serving `tracker`. The bytes of the answer, or
// nullopt when the server closes the connection without answering (malformed
// or incomplete request, a Content-Length that is not a whole number).
std::optional<std::string> answer_request_bytes(std::string_view raw, Tracker& tracker, ControlGate& gate);

}  // namespace taldrin
