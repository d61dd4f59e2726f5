// Redirects: followed for GET, turned into a GET for a POST answered with
// 301/302/303, an HTTP error otherwise; cookies are taken at every hop.
#include <gtest/gtest.h>

#include "support/local_taldrin.h"

namespace taldrin {
namespace {

class TaldrinRedirects : public ::testing::Test {
 protected:
  // Every redirect below points at this file, so a followed redirect always returns {"moved":
  // true}.
  void SetUp() override {
    server.set_static_file("/static/moved.json", R"({"moved": true})", "application/json");
  }
  testing::LocalTaldrin local;
  LocalTaldrinServer& server = local.server();
};

TEST_F(TaldrinRedirects, GetFollowsEveryRedirect) {
  auto client = local.client();
  for (int status : {301, 302, 303, 307, 308}) {
    // Each round sets a new status for the same /old path.
    server.redirect("/old", status, "/static/moved.json");
    EXPECT_EQ(client->_request("/old"), Json({{"moved", true}})) << status;
  }
  // The Location may also be a full address and not only a path.
  server.redirect("/old", 302, server.url() + "/static/moved.json");  // absolute address
  EXPECT_EQ(client->_request("/old"), Json({{"moved", true}}));
}

struct WriteCase {
  const char* method;
  int status;
  // The empty outcome means success. The loop tests its first character to choose between the
  // error branch and the follow branch.
  const char* outcome;  // "" when it is followed as a GET without body
};

TEST_F(TaldrinRedirects, WritesAreRepeatedAsGetOrRefused) {
  // A POST answered with 301, 302 or 303 is followed as a GET. A POST with 307 or 308, and a PUT
  // with any of the tested codes, ends in "HTTP <code>".
  const WriteCase cases[] = {
      {"POST", 301, ""},         {"POST", 302, ""},         {"POST", 303, ""},
      {"POST", 307, "HTTP 307"}, {"POST", 308, "HTTP 308"}, {"PUT", 301, "HTTP 301"},
      {"PUT", 303, "HTTP 303"},  {"PUT", 307, "HTTP 307"},
  };
  auto client = local.client();
  for (const auto& c : cases) {
    server.redirect("/old", c.status, "/static/moved.json");
    // Clearing the log leaves requests() holding only the hops of this case.
    server.clear_requests();
    std::string message;
    Json answer;
    try {
      answer = client->_request("/old", R"({"a": 1})", {{"Content-Type", "application/json"}}, c.method);
    } catch (const TaldrinError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.outcome) << c.method << " " << c.status;
    auto requests = server.requests();
    if (*c.outcome) {
      // A refused redirect sends only the original request and no follow-up.
      EXPECT_EQ(requests.size(), 1u);
      continue;
    }
    EXPECT_EQ(answer, Json({{"moved", true}}));
    // The repeated request is a GET with the body and Content-Type dropped.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].header("Content-Type"), "");
  }
}

TEST_F(TaldrinRedirects, CookiesOfAHopAreSentOnTheNext) {
  server.add_cookie("hop=1; Path=/");
  server.redirect("/old", 302, "/static/moved.json");
  auto client = local.client();
  client->_request("/old");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first request has no cookie yet. The cookie comes from the redirect answer and is sent
  // only on the next hop.
  EXPECT_EQ(requests[0].header("Cookie"), "");
  EXPECT_EQ(requests[1].header("Cookie"), "hop=1");
}

TEST_F(TaldrinRedirects, EndlessRedirectsEndWithAMessage) {
  // A path that redirects to itself stops with a fixed message rather than looping forever.
  server.redirect("/loop", 302, "/loop");
  auto client = local.client();
  try {
    client->_request("/loop");
    FAIL();
  } catch (const TaldrinError& e) {
    EXPECT_STREQ(e.what(), "Der Server leitet zu oft um.");
  }
  // A non-HTTP scheme is refused, and the message ends with the rejected target.
  server.redirect("/away", 302, "ftp://files.example/x");
  try {
    client->_request("/away");
    FAIL();
  } catch (const TaldrinError& e) {
    EXPECT_EQ(std::string(e.what()), "Der Server leitet auf eine ungültige Adresse um: ftp://files.example/x");
  }
}

}  // namespace
}  // namespace taldrin
