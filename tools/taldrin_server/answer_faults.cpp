#include "answer_faults.h"

#include <boost/asio/write.hpp>
#include <stdexcept>

namespace taldrin {
namespace {

// The body a broken answer starts to send: long enough to be cut in the
// middle, and what a complete answer to a delivery would look like.
constexpr const char* BROKEN_BODY =
    "{\"received\": 0, \"note\": \"Diese Antwort bricht in der Mitte ab und erreicht den "
    "Tracker nie vollst\\u00e4ndig.\"}";

}  // namespace

AnswerFault answer_fault_named(const std::string& name) {
  if (name == "reset") return AnswerFault::reset;
  if (name == "cut") return AnswerFault::cut;
  if (name == "hang") return AnswerFault::hang;
  throw std::invalid_argument("unknown fault: " + name);
}

void TaldrinServerState::break_answers(const std::string& path, AnswerFault fault, int times) {
  std::lock_guard lock(mutex_);
  ServerAnswer answer;
  answer.body = BROKEN_BODY;
  answer.fault = fault;
  forced_[path] = Rule{answer, times};
}

void TaldrinServerState::expire_sessions() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

void write_broken_answer(boost::asio::ip::tcp::socket& socket, const ServerAnswer& answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " OK\r\nContent-Type: " +
                     answer.content_type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                     "\r\nConnection: close\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "\r\n" + answer.body.substr(0, answer.body.size() / 2);
  boost::system::error_code ec;
  boost::asio::write(socket, boost::asio::buffer(head), ec);
  // A zero linger time makes the caller's close send a reset.
  if (answer.fault == AnswerFault::reset) socket.set_option(boost::asio::socket_base::linger(true, 0), ec);
}

}  // namespace taldrin
