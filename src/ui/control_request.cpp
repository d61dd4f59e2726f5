/*
 * Turns the bytes of one request into the bytes of its answer in two parser passes. The head is
 * read with the body held back and checked against the gate; only a head that passes gets its body
 * read and routed through UIHandler. Every answer, refusals and 413s included, goes through
 * answer_bytes, so all carry the same four extra headers and close the connection.
 */
#include "ui/control_request.h"

#include <array>
#include <sstream>
#include <utility>

#include "window/control_key.h"

namespace taldrin {
namespace http = boost::beast::http;
namespace {

constexpr unsigned HTTP_VERSION = 11;
// Sent with every answer: no page may frame this one (a framed page's clicks
// would pass the origin check), nothing is sniffed, no address leaks on.
constexpr std::array<std::pair<const char*, const char*>, 4> SAFETY_HEADERS = {{
    {"Content-Security-Policy", "frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
}};

// The header's value; a header sent twice counts as a value naming no one,
// so that a second Host or Origin cannot slip past the checks.
std::optional<std::string> header(const UiParser& parser, std::string_view name) {
  const auto& fields = parser.get();
  const boost::beast::string_view key(name.data(), name.size());
  const auto count = fields.count(key);
  if (count == 0) return std::nullopt;
  // Two Host lines or two key lines yield an empty string that names no host and matches no key,
  // instead of whichever copy comes first.
  if (count > 1) return std::string();
  return std::string(fields.find(key)->value());
}

UiAnswer refusal(unsigned status) {
  const char* text = status == 413 ? "Anfrage zu groß" : "Zugriff verweigert";
  return json_answer(Json{{"error", text}}, status);
}

}  // namespace

UiAnswer too_large() { return refusal(413); }

void limit_parser(UiParser& parser) {
  parser.header_limit(MAX_HEADER_BYTES);
  parser.body_limit(MAX_BODY_BYTES);
}

RequestHead head_of(const UiParser& parser) {
  RequestHead head;
  head.method = std::string(parser.get().method_string());
  head.target = std::string(parser.get().target());
  head.host = header(parser, "Host");
  head.origin = header(parser, "Origin");
  head.sec_fetch_site = header(parser, "Sec-Fetch-Site");
  head.key = header(parser, CONTROL_KEY_HEADER);
  // Set only when the head announced a length; a chunked request leaves the field as RequestHead
  // has it.
  if (auto length = parser.content_length()) head.content_length = *length;
  return head;
}

std::optional<UiAnswer> refusal_answer(const UiParser& parser, const ControlGate& gate) {
  if (auto status = refusal_status(head_of(parser), gate)) return refusal(*status);
  return std::nullopt;
}

UiAnswer answer_parsed(const UiParser& parser, Tracker& tracker, ControlGate& gate) {
  const auto& req = parser.get();
  UIHandler handler(tracker, gate);
  return handler.handle(std::string(req.method_string()), std::string(req.target()), req.body(),
                        header(parser, CONTROL_TICKET_HEADER).value_or(""));
}

std::string answer_bytes(const UiAnswer& answer) {
  http::response<http::string_body> res{static_cast<http::status>(answer.status), HTTP_VERSION};
  res.set(http::field::content_type, answer.content_type);
  for (const auto& [name, value] : SAFETY_HEADERS) res.set(name, value);
  // The answer announces Connection: close, so a client sends no second request on this
  // connection.
  res.keep_alive(false);
  res.body() = answer.body;
  res.prepare_payload();
  std::ostringstream out;
  out << res;
  return out.str();
}

std::optional<std::string> answer_request_bytes(std::string_view raw, Tracker& tracker, ControlGate& gate) {
  UiParser parser;
  limit_parser(parser);
  // With eager off, put stops at the end of the head, so the checks run before a single body byte
  // is taken.
  parser.eager(false);
  boost::beast::error_code ec;
  size_t used = 0;
  auto feed = [&] {
    while (!ec && !parser.is_done() && used < raw.size()) {
      const size_t n = parser.put(boost::asio::buffer(raw.data() + used, raw.size() - used), ec);
      used += n;
      if (parser.is_header_done() && !parser.eager()) return;
      // Zero bytes used means the parser wants more than raw holds; breaking here keeps a
      // truncated request from looping forever.
      if (n == 0) break;
    }
  };
  feed();
  // An announced length above the cap is refused while the head is read.
  if (ec == http::error::body_limit) return answer_bytes(too_large());
  if (ec || !parser.is_header_done()) return std::nullopt;
  if (auto refused = refusal_answer(parser, gate)) return answer_bytes(*refused);
  parser.eager(true);
  // The second pass runs to the end of the body; a chunked body shows that it is too large only
  // here, as with 0x10001 bytes in one chunk.
  feed();
  if (ec == http::error::body_limit) return answer_bytes(too_large());
  // Content-Length: 10 followed by three bytes leaves the parser not done, and that also closes
  // without an answer.
  if (ec || !parser.is_done()) return std::nullopt;
  return answer_bytes(answer_parsed(parser, tracker, gate));
}

}  // namespace taldrin
