// The multipart form of the Epic library upload: one text file
// "epic_games.txt" holding the titles, one per line, between boundaries made
// from the system's secure random source.
#pragma once
#include <string>
#include <vector>

namespace taldrin {

// "----Taldrin" and 24 lower-case hex digits from 12 fresh random bytes.
std::string make_boundary();

// The whole body, byte for byte: boundary line, the two part headers, the
// titles joined by "\n" (none after the last), CRLF, closing boundary line.
std::string epic_upload_body(const std::string& boundary, const std::vector<std::string>& titles);

}  // namespace taldrin
