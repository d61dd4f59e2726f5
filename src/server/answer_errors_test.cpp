/*
 * Table test of error_message_for. Each row gives a status, a raw body and the expected message.
 * The rows cover plain and escaped string details, non-JSON and empty bodies, absent, null and
 * empty details, validation lists joined with "; ", and non-string details printed as one-line
 * JSON.
 */
#include "server/answer_errors.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(ErrorMessage, DetailWhenTheServerGaveOneElseTheStatus) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {401, R"({"detail": "Benutzername oder Passwort falsch."})", "Benutzername oder Passwort falsch."},
      {400, R"({"detail": "Spieler \u00fcbertragen"})", "Spieler \xC3\xBC" "bertragen"},
      {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "HTTP 502"},
      {500, "", "HTTP 500"},
      {404, R"({"detail": ""})", "HTTP 404"},
      {404, R"({"detail": null})", "HTTP 404"},
      {404, R"({"error": "x"})", "HTTP 404"},
      {404, R"(["detail"])", "HTTP 404"},
      {404, R"("detail")", "HTTP 404"},
      {422, R"({"detail": []})", "HTTP 422"},
      {422, R"({"detail": [{"loc": ["body"], "msg": "Feld fehlt"}, {"msg": "zu lang"}]})", "Feld fehlt; zu lang"},
      {409, R"({"detail": {"code": 7}})", R"({"code": 7})"},
      {429, R"({"detail": 30})", "30"},
  };
  // The body is printed on a mismatch so the failing row can be found.
  for (const auto& [status, body, message] : cases)
    EXPECT_EQ(error_message_for(status, body), message) << body;
}

}  // namespace
}  // namespace taldrin
