/*
 * Builds a multipart/form-data body holding one text file of titles, one per line, framed by a
 * boundary made of a fixed prefix and the hex form of fresh random bytes.
 */
#include "server/multipart.h"

#include "common/text.h"
#include "platform/random.h"

namespace taldrin {
namespace {

constexpr const char* BOUNDARY_PREFIX = "----Taldrin";
constexpr std::size_t BOUNDARY_RANDOM_BYTES = 12;
constexpr const char* CRLF = "\r\n";
constexpr const char* PART_DISPOSITION =
    "Content-Disposition: form-data; name=\"file\"; filename=\"epic_games.txt\"";
constexpr const char* PART_TYPE = "Content-Type: text/plain; charset=utf-8";

}  // namespace

std::string make_boundary() {
  // 12 random bytes give 24 hex digits after the prefix.
  return BOUNDARY_PREFIX + to_hex(secure_random_bytes(BOUNDARY_RANDOM_BYTES));
}

std::string epic_upload_body(const std::string& boundary, const std::vector<std::string>& titles) {
  std::string body = "--" + boundary + CRLF;
  body += std::string(PART_DISPOSITION) + CRLF;
  body += std::string(PART_TYPE) + CRLF + CRLF;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Titles are joined by '\n' with none after the last; the CRLF that follows belongs to the
    // closing boundary, not to the file.
    if (i) body += '\n';
    body += sanitize_utf8(titles[i]);
  }
  body += CRLF;
  body += "--" + boundary + "--" + CRLF;
  return body;
}

}  // namespace taldrin
