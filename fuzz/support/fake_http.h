// The HTTP transport of the fuzz programs: instead of the network, requests
// get the answers a fuzz input scripts, in order. An input holds raw answers
// ("HTTP/1.1 200 OK", header lines, an empty line, the body) separated by a
// line "=====". An answer "!" fails like a lost connection; once the script
// is used up every further request fails the same way.
#pragma once
#include <string_view>

namespace fuzz {

constexpr std::string_view ANSWER_SEPARATOR = "\n=====\n";

// Installs the answers of `script` for the requests that follow.
void serve_answers(std::string_view script);

}  // namespace fuzz
