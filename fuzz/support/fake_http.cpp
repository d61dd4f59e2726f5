/*
 * Replaces the HTTP transport with scripted answers. serve_answers splits a script on
 * ANSWER_SEPARATOR into a queue shared by the whole run. Each http_send takes the front answer:
 * "!" becomes a lost connection, and any other text becomes a response through answer_from and
 * status_of. serve_answers must run before the requests it is meant to answer.
 */
#include "support/fake_http.h"

#include <deque>
#include <stdexcept>
#include <string>

#include "platform/http.h"

namespace fuzz {
namespace {

constexpr std::string_view LOST = "!";
constexpr int DEFAULT_STATUS = 200;

std::deque<std::string> answers;

// The status of a line "HTTP/x yyy ..."; the default without one.
int status_of(std::string_view first_line) {
  // Reads at most three digits after the first space, e.g. "HTTP/1.1 404 Not Found" gives 404;
  // "HTTP/1.1 OK" reads no digits and falls back to 200.
  if (!first_line.starts_with("HTTP/")) return DEFAULT_STATUS;
  size_t space = first_line.find(' ');
  if (space == std::string_view::npos) return DEFAULT_STATUS;
  int status = 0, digits = 0;
  for (size_t i = space + 1; i < first_line.size() && digits < 3; ++i, ++digits) {
    char c = first_line[i];
    if (c < '0' || c > '9') break;
    status = status * 10 + (c - '0');
  }
  return digits ? status : DEFAULT_STATUS;
}

taldrin::HttpResponse answer_from(std::string_view raw) {
  taldrin::HttpResponse response;
  size_t head_end = raw.find("\r\n\r\n");
  size_t body_start = head_end == std::string_view::npos ? head_end : head_end + 4;
  // Without a CRLF blank line, an LF blank line also ends the head; with neither, the whole text
  // is head and body_start is raw.size(), so the body is empty.
  if (head_end == std::string_view::npos) {
    head_end = raw.find("\n\n");
    body_start = head_end == std::string_view::npos ? raw.size() : head_end + 2;
  }
  std::string_view head = raw.substr(0, head_end);
  response.status = status_of(head.substr(0, head.find('\n')));
  response.headers = taldrin::parse_header_lines(head);
  response.body = std::string(raw.substr(body_start));
  return response;
}

}  // namespace

void serve_answers(std::string_view script) {
  answers.clear();
  size_t start = 0;
  // The `<=` keeps a trailing empty answer, so "a\n=====\n" queues "a" and "", and an empty script
  // queues one empty answer (status 200, no body).
  while (start <= script.size()) {
    size_t end = script.find(ANSWER_SEPARATOR, start);
    answers.emplace_back(script.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + ANSWER_SEPARATOR.size();
  }
}

}  // namespace fuzz

namespace taldrin {

// Checks the address as the real transport does, then hands out the next answer.
HttpResponse http_send(const HttpRequest& request) {
  // The bad address is refused before an answer is taken, so the script stays aligned with the
  // later requests.
  if (http_host_of(request.url).empty())
    throw std::invalid_argument("not an http(s) address: " + request.url);
  if (fuzz::answers.empty()) throw HttpTransportError("Verbindung verloren");
  std::string raw = std::move(fuzz::answers.front());
  fuzz::answers.pop_front();
  if (raw == fuzz::LOST) throw HttpTransportError("Verbindung verloren");
  return fuzz::answer_from(raw);
}

}  // namespace taldrin
