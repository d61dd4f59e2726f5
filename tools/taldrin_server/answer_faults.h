// Answers that break on the way: reset or cut off in the middle of the body,
// or never sent, as a failing network, proxy or server does. Tests use them
// to show that no queued play time is lost when a delivery fails that way.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "server_state.h"

namespace taldrin {

// "reset", "cut" or "hang"; std::invalid_argument for anything else.
AnswerFault answer_fault_named(const std::string& name);

// Writes the status line, the headers with the full Content-Length and the
// first half of the body; for `reset` it sets a zero linger time, so that
// the caller's close (without shutdown) resets the connection. Errors on
// the connection are ignored.
void write_broken_answer(boost::asio::ip::tcp::socket& socket, const ServerAnswer& answer);

}  // namespace taldrin
