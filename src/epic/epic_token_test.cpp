/*
 * Exercises the Epic token link against a fake Epic server within a scoped profile. The tests
 * check which requests are sent, what ends up in the token file and with which permissions, and
 * the exact error texts. They also cover renewal, link removal and freshness at its boundaries,
 * concurrent reads, and that no secret leaks into the log or a message.
 */
#include "epic/epic_token.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "common/errors.h"
#include "epic/epic_text.h"
#include "platform/files.h"
#include "profile/profile_dir.h"
#include "support/epic_env.h"
#include "support/owner_only_check.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// Expiry stamps far on either side of the real clock, with fraction and zone suffix, as Epic
// writes them.
constexpr const char* PAST = "2020-01-01T00:00:00.000Z";
constexpr const char* FUTURE = "2099-01-01T00:00:00.000Z";

class EpicTokenTest : public ::testing::Test {
 protected:
  fs::path token_file() const { return profile().epic_token_file; }
  // Writes the file directly, bypassing _epic_save_token, so tests can plant arbitrary or
  // malformed contents.
  void write_token(const Json& data) { testing::write_bytes(token_file(), json_line(data)); }
  Json stored() { return Json::parse(testing::read_bytes(token_file())); }

  // Turns an EpicError into its text so cases can compare messages; a call that throws nothing
  // yields a marker string instead.
  std::string message_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const EpicError& e) {
      return e.what();
    }
    return "(no EpicError)";
  }

  // The profile member is declared before the fake, so the token file path exists before the fake
  // is set up.
  testing::ScopedProfile profile_;
  testing::ScopedEpicFake epic_;
  // Bound after epic_ member initialisation because members initialise in declaration order.
  fake::EpicFake& fake_ = epic_.fake();
};

TEST_F(EpicTokenTest, LinkingSendsTheCleanedCodeAndStoresOneOwnerOnlyLine) {
  struct Case { std::string typed, sent; };
  const Case cases[] = {
      {"  \"abc123\"  ", "abc123"},
      {"\" a b \"", " a b "},       // blanks inside the quotes stay
      {"\"\"abc\"\"", "abc"},       // a run of quotes at both ends
      {"\tabc\r\n", "abc"},
      {"a&b=c d", "a&b=c d"},
  };
  // Starts from a file readable by others, to prove that saving tightens the permissions.
  testing::write_bytes(token_file(), "{}");  // a plain file is readable by others
  ASSERT_FALSE(testing::only_owner_can_read(token_file()));
  for (const auto& c : cases) {
    fake_.clear_requests();
    fake_.accept_code(c.sent);
    // "Spieler" is the display name the fake answers with unless a test changes it.
    EXPECT_EQ(epic_connect(c.typed), "Spieler") << c.typed;
    auto token_requests = fake_.requests_to("/account/api/oauth/token");
    ASSERT_EQ(token_requests.size(), 1u);
    const auto& r = token_requests[0];
    EXPECT_EQ(r.form.at("code"), c.sent);
    // The body is form-encoded, so the blank inside " a b " is sent as '+'.
    EXPECT_EQ(r.body, "grant_type=authorization_code&code=" + form_encode(c.sent));
    // Client credentials go as an HTTP basic header built from the fake's id and secret.
    EXPECT_EQ(r.authorization,
              "basic " + base64_encode(std::string(testing::FAKE_CLIENT_ID) + ":" +
                                       testing::FAKE_CLIENT_SECRET));
    EXPECT_EQ(r.content_type, "application/x-www-form-urlencoded");
    EXPECT_TRUE(r.cookie.empty());
  }
  std::string line = testing::read_bytes(token_file());
  // The file must be a single line with no trailing line break.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  Json data = Json::parse(line);
  std::vector<std::string> keys;
  for (auto& [k, v] : data.items()) keys.push_back(k);
  // Exactly the four token members, in the order they are written.
  EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "refresh_token", "expires_at", "displayName"}));
  // The first 18 bytes show json_line's layout: no blank after '{' and one after the colon.
  EXPECT_EQ(line.substr(0, 18), "{\"access_token\": \"");
  EXPECT_TRUE(testing::only_owner_can_read(token_file()));
  EXPECT_EQ(epic_account(), "Spieler");
}

TEST_F(EpicTokenTest, CodesWithoutContentSendNothing) {
  // Each of these cleans to nothing or to blanks only, so none may reach the server.
  const std::optional<std::string> codes[] = {std::nullopt, "", "   ", "\"\"", "\" \"", " \"\" \"\" "};
  for (const auto& code : codes) {
    EXPECT_EQ(message_of([&] { epic_connect(code); }), "Bitte den Anmeldecode einfügen.");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

// Each error answer must leave the planted file byte-for-byte unchanged.
TEST_F(EpicTokenTest, FailedExchangeKeepsThePreviousLink) {
  struct Case { fake::FakeAnswer answer; std::string message; };
  const Case cases[] = {
      {{400, R"({"errorCode": "x", "errorMessage": "Sorry the code was not found"})"},
       "Sorry the code was not found"},
      {{400, R"({"errorMessage": ""})"}, "Epic antwortete mit HTTP 400"},
      {{503, "Service Unavailable"}, "Epic antwortete mit HTTP 503"},
      {{401, R"(["errorMessage"])"}, "Epic antwortete mit HTTP 401"},
      {{403, ""}, "Epic antwortete mit HTTP 403"},
      {{200, "<html>"}, "Unerwartete Antwort von Epic."},
      {{200, "[1]"}, "Unerwartete Antwort von Epic."},
  };
  Json previous = {{"access_token", "old"}, {"refresh_token", "r"}, {"expires_at", FUTURE},
                   {"displayName", "Alt"}};
  write_token(previous);
  std::string before = testing::read_bytes(token_file());
  for (const auto& c : cases) {
    fake_.fail_next_token(c.answer);
    EXPECT_EQ(message_of([&] { epic_connect("code"); }), c.message);
    EXPECT_EQ(testing::read_bytes(token_file()), before);
  }
  // A code Epic does not know: its own text.
  EXPECT_EQ(message_of([&] { epic_connect("unknown"); }).substr(0, 36),
            "Sorry the authorization code you sup");
  EXPECT_EQ(epic_account(), "Alt");
}

TEST_F(EpicTokenTest, UnreachableOrUnconfiguredEpic) {
  auto settings = epic_.settings();
  // Points the account base at a local address with nothing listening, so the connection itself
  // fails.
  settings.account_base = testing::closed_local_address();
  use_epic_settings(settings);
  EXPECT_EQ(message_of([&] { epic_connect("code"); }).rfind("Epic nicht erreichbar: ", 0), 0u);

  settings = epic_.settings();
  // With no client secret configured, the call fails before any request is made and before any
  // file is written.
  settings.client_secret.clear();
  use_epic_settings(settings);
  std::string message = message_of([&] { epic_connect("code"); });
  EXPECT_NE(message.find("nicht eingerichtet"), std::string::npos) << message;
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(EpicTokenTest, AnswerWithoutDisplayNameIsNoLink) {
  fake_.set_display_name(std::nullopt);
  fake_.accept_code("c");
  EXPECT_EQ(epic_connect("c"), "Epic-Konto");
  // The stored display name is null, so the link reads as absent even though connecting succeeded.
  EXPECT_TRUE(stored()["displayName"].is_null());
  EXPECT_EQ(epic_account(), std::nullopt);
}

TEST_F(EpicTokenTest, AccountReadsOnlyATextDisplayName) {
  struct Case { std::optional<std::string> file; std::optional<std::string> account; };
  // An empty display name still counts as a value read; only non-text or a missing file gives
  // nullopt.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"{broken", std::nullopt},
      {"[]", std::nullopt},
      {R"({"displayName": null})", std::nullopt},
      {R"({"displayName": 5})", std::nullopt},
      {R"({"access_token": "a"})", std::nullopt},
      {R"({"displayName": ""})", ""},
      {R"({"displayName": "J\u00fcrgen"})", "J\xC3\xBCrgen"},
  };
  for (const auto& c : cases) {
    fs::remove(token_file());
    if (c.file) testing::write_bytes(token_file(), *c.file);
    EXPECT_EQ(epic_account(), c.account) << c.file.value_or("(none)");
  }
}

TEST(EpicTokenFreshnessTest, FreshOnlyWhenLaterThanFiveMinutesFromNow) {
  using namespace std::chrono;
  // Fixed reference instant; the margin places the boundary at 10:05:00.
  auto now = sys_days(year(2026) / 12 / 15) + hours(10);  // 2026-12-15T10:00:00Z
  struct Case { Json expires; bool fresh; };
  const Case cases[] = {
      {"2026-12-15T10:05:00", false},  // exactly five minutes: renew
      {"2026-12-15T10:05:01", true},
      {"2026-12-15T10:05:01.999Z", true},
      {"2026-12-15T10:05:00.999Z", false},  // the fraction is ignored
      {"2026-12-16T00:00:00+02:00", true},
      {"2026-12-15T10:04:59", false},
      {nullptr, false},
      {"", false},
      {"2026-12-15 10:30:00", false},
      {"2026-13-01T00:00:00", false},
      {"2026-02-30T00:00:00", false},
      {"2026-12-15T10:30", false},
      {"soon", false},
      {1893456000, false},
      // Far from now: beyond what the nanosecond clock holds, still compared right.
      {"1049-01-01T00:00:00.000Z", false},
      {"9999-12-31T23:59:59", true},
  };
  for (const auto& c : cases) EXPECT_EQ(_epic_token_fresh(c.expires, now), c.fresh) << c.expires;
}

TEST_F(EpicTokenTest, FreshTokenIsUsedWithoutAnyRequest) {
  write_token({{"access_token", "acc"}, {"refresh_token", "ref"}, {"expires_at", FUTURE},
               {"displayName", "X"}});
  std::string before = testing::read_bytes(token_file());
  EXPECT_EQ(_epic_access_token(), "acc");
  // A fresh token must cost no network request and must not rewrite the file.
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(testing::read_bytes(token_file()), before);
}

TEST_F(EpicTokenTest, StaleOrEmptyTokenIsRenewedAndTheWholeFileReplaced) {
  struct Case { Json access; Json expires; };
  // Stale expiry, missing expiry, an empty or null access token, and an unparsable expiry each
  // force a renewal.
  const Case cases[] = {{"acc", PAST}, {"acc", nullptr}, {"", FUTURE}, {nullptr, FUTURE}, {"acc", "bad"}};
  fake_.set_display_name(std::nullopt);  // the renewal answer lacks the name
  for (const auto& c : cases) {
    fake_.clear_requests();
    fake_.accept_refresh_token("ref-old");
    write_token({{"access_token", c.access}, {"refresh_token", "ref-old"},
                 {"expires_at", c.expires}, {"displayName", "Alt"}});
    std::string token = _epic_access_token();
    auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=ref-old");
    Json data = stored();
    EXPECT_EQ(data["access_token"], token);
    // The fake hands out a new refresh token with each renewal, and the file must carry it.
    EXPECT_NE(data["refresh_token"], "ref-old");
    EXPECT_TRUE(data["displayName"].is_null());  // so the link is gone for the page
    EXPECT_TRUE(testing::only_owner_can_read(token_file()));
  }
}

TEST_F(EpicTokenTest, ImpossibleOrRefusedRenewalRemovesTheLink) {
  struct Case { Json refresh; bool reachable; std::string message; };
  const Case cases[] = {
      {nullptr, true, "Die Epic-Verknüpfung ist abgelaufen — bitte neu verbinden."},
      {"", true, "Die Epic-Verknüpfung ist abgelaufen — bitte neu verbinden."},
      {"ref-unknown-4711", true, "Epic hat die Verknüpfung abgelehnt — bitte neu verbinden."},
      {"ref-unknown-4711", false, "Epic hat die Verknüpfung abgelehnt — bitte neu verbinden."},
  };
  for (const auto& c : cases) {
    auto settings = epic_.settings();
    if (!c.reachable) settings.account_base = testing::closed_local_address();
    use_epic_settings(settings);
    write_token({{"access_token", "acc"}, {"refresh_token", c.refresh}, {"expires_at", PAST},
                 {"displayName", "X"}});
    EXPECT_EQ(message_of([] { _epic_access_token(); }), c.message);
    EXPECT_FALSE(fs::exists(token_file()));
  }
  std::string log = testing::whole_log();
  EXPECT_NE(log.find("Epic-Verknüpfung entfernt"), std::string::npos);
  // The refusal text from the fake contains the token, so the log must never carry that text.
  EXPECT_EQ(log.find("ref-unknown-4711"), std::string::npos);  // Epic's text names the token
}

TEST_F(EpicTokenTest, UnreadableFileMeansNotLinkedAndStays) {
  EXPECT_EQ(message_of([] { _epic_access_token(); }), "Nicht mit Epic verbunden.");
  testing::write_bytes(token_file(), "{not json");
  EXPECT_EQ(message_of([] { _epic_access_token(); }), "Nicht mit Epic verbunden.");
  // An unparsable file is reported as not linked but left in place, not removed.
  EXPECT_TRUE(fs::exists(token_file()));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(EpicTokenTest, RenewalAnswerWithoutAccessTokenKeepsTheFile) {
  // A 200 answer with a refresh token but no access token must not overwrite the stored tokens.
  fake_.fail_next_token({200, R"({"refresh_token": "r2", "displayName": "X"})"});
  write_token({{"access_token", "acc"}, {"refresh_token", "ref"}, {"expires_at", PAST},
               {"displayName", "X"}});
  std::string before = testing::read_bytes(token_file());
  EXPECT_EQ(message_of([] { _epic_access_token(); }), "Unerwartete Antwort von Epic.");
  EXPECT_EQ(testing::read_bytes(token_file()), before);
}

TEST_F(EpicTokenTest, SimultaneousReadsRenewOnce) {
  // Epic takes each refresh token once; a second renewal with it would be
  // refused and remove the link.
  fake_.accept_refresh_token("ref-once");
  write_token({{"access_token", "acc"}, {"refresh_token", "ref-once"}, {"expires_at", PAST},
               {"displayName", "X"}});
  std::string a, b;
  auto read = [](std::string& out) {
    try {
      out = _epic_access_token();
    } catch (const EpicError& e) {
      out = e.what();
    }
  };
  // Both threads race for the same stale token; the mutex must let only one of them renew.
  std::thread t1(read, std::ref(a));
  std::thread t2(read, std::ref(b));
  t1.join();
  t2.join();
  // The second thread waits, then finds the freshly stored token, so both get the same one.
  EXPECT_EQ(a, b);
  // A second renewal with the used refresh token would be refused and would remove the link, which
  // this count rules out.
  EXPECT_EQ(fake_.requests_to("/account/api/oauth/token").size(), 1u);
  EXPECT_EQ(epic_account(), "Spieler");
}

TEST_F(EpicTokenTest, DisconnectLogsOnlyWhatItDid) {
  epic_disconnect();
  // Removing a missing file logs nothing.
  EXPECT_EQ(testing::whole_log(), "");
  write_token({{"displayName", "X"}});
  epic_disconnect();
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_NE(testing::whole_log().find("Epic-Verknüpfung entfernt"), std::string::npos);
  // A folder in the file's place cannot be removed as a file.
  testing::write_bytes(token_file() / "inside", "x");
  epic_disconnect();
  EXPECT_NE(testing::whole_log().find("Epic-Verknüpfung ließ sich nicht entfernen: "), std::string::npos);
}

TEST_F(EpicTokenTest, NoSecretReachesTheLogOrAMessage) {
  std::string messages;
  auto note = [&](const std::function<void()>& f) { messages += message_of(f) + "\n"; };
  fake_.accept_code("code-7f3e91");
  note([] { epic_connect("code-7f3e91"); });
  note([] { epic_connect("code-unknown-8d2c"); });
  Json data = stored();
  std::string access = data["access_token"], refresh = data["refresh_token"];
  data["expires_at"] = PAST;
  write_token(data);
  // Planting a past expiry forces one successful renewal with the original refresh token.
  note([] { _epic_access_token(); });  // renewed
  std::string renewed_refresh = stored()["refresh_token"];
  write_token({{"access_token", "a"}, {"refresh_token", refresh}, {"expires_at", PAST},
               {"displayName", "X"}});
  // The first refresh token was spent by the renewal above, so the fake refuses it and the link is
  // removed.
  note([] { _epic_access_token(); });  // refused: the old refresh token is used up
  std::string credentials =
      base64_encode(std::string(testing::FAKE_CLIENT_ID) + ":" + testing::FAKE_CLIENT_SECRET);
  // Neither the log nor any collected message may contain the client secret, the encoded
  // credentials, either code or any token.
  for (const std::string& text : {testing::whole_log(), messages}) {
    for (const std::string& secret : {std::string(testing::FAKE_CLIENT_SECRET), credentials,
                                      std::string("code-7f3e91"), std::string("code-unknown-8d2c"),
                                      access, refresh, renewed_refresh}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
  }
}

}  // namespace
}  // namespace taldrin
