/*
 * Drives answer_request_bytes end to end with a signed-in tracker from TrackerFixture and a gate
 * with a fixed port and key, then takes each answer apart with a response parser. The helpers of
 * ControlRequestTest send the right Host and key, so its cases reach the routes and check what
 * each route answers. The free-standing tests write heads by hand to check the refusals, the key
 * that every route but the page shell needs, and the ticket trade and its limit. Several tests end
 * by checking that the tracker is still ready, which shows that no request reached the sign-out.
 */
#include "ui/control_request.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "common/text.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "support/epic_env.h"
#include "support/stand_in.h"
#include "tracker/history.h"
#include "tracker/tracker_test_support.h"
#include "ui/control_gate.h"
#include "ui/control_page.h"

namespace taldrin {
namespace {
using testing::TrackerFixture;

// Every accepted Host and Origin below must name this port; 4712 in the refusal cases is the wrong
// port.
constexpr std::uint16_t PORT = 4711;
// A fixed key, so requests can carry it and answers can be compared with it.
constexpr const char* GATE_KEY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The Host line and the key, as the page and the program's own processes send them.
const std::string HOST = std::string("Host: 127.0.0.1:4711\r\nX-Taldrin-Key: ") + GATE_KEY + "\r\n";

// An answer taken apart: status, the two headers, body.
struct Parsed {
  unsigned status = 0;
  std::string content_type;
  std::string content_length;
  std::string body;
  // Every header of the answer by name, with the last copy winning, for the checks on the extra
  // headers.
  std::map<std::string, std::string> headers;
  Json json() const { return json_parse(body).value_or(Json()); }
};

// Eager parsing reads head and body in one put; a parse error fails the test, yet what was parsed
// is still returned.
Parsed parse_answer(const std::string& bytes) {
  namespace http = boost::beast::http;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(bytes), ec);
  EXPECT_FALSE(ec) << bytes;
  const auto& res = parser.get();
  std::map<std::string, std::string> headers;
  for (const auto& field : res) headers[std::string(field.name_string())] = std::string(field.value());
  return {res.result_int(), std::string(res[http::field::content_type]),
          std::string(res[http::field::content_length]), res.body(), headers};
}

// Every built request carries the Host and key lines and a Content-Length, which is 0 for no body,
// so the parser sees it complete; extra head lines go between the key and the length.
std::string request(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\n" + HOST + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ControlRequestTest : public ::testing::Test {
 protected:
  // fx is declared before tracker, so the server and profile exist before ready_tracker runs; its
  // cleared request log lets tests count later requests.
  ControlRequestTest() : fx({"Hades"}), tracker(fx.ready_tracker()) {}

  Parsed send(const std::string& raw) {
    auto bytes = answer_request_bytes(raw, *tracker, gate);
    // A request with no answer fails here and yields an empty Parsed, so the checks that follow
    // fail instead of reading nothing.
    EXPECT_TRUE(bytes) << raw;
    return bytes ? parse_answer(*bytes) : Parsed{};
  }
  Parsed get(const std::string& target) { return send(request("GET", target)); }
  Parsed post(const std::string& target, const std::string& body = "") { return send(request("POST", target, body)); }

  TrackerFixture fx;
  std::unique_ptr<Tracker> tracker;
  ControlGate gate{PORT, GATE_KEY};
};

TEST_F(ControlRequestTest, EveryOtherGetPathIsThePageServedUnchanged) {
  // None of these is a route: '/stat' is shorter than '/state', '/log?x' does not begin with
  // '/logs', and '/%2Fstate' is not decoded to '/state'.
  for (const char* target : {"/", "/index.html", "/stat", "/log?x", "/%2Fstate"}) {
    const Parsed page = get(target);
    EXPECT_EQ(page.status, 200u) << target;
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page.body, control_page()) << target;
    EXPECT_EQ(page.content_length, std::to_string(control_page().size()));
  }
}

TEST_F(ControlRequestTest, StateIsTheSnapshotAlsoWithAQuery) {
  // The state route matches by prefix: a query or '/stateful' still gets the snapshot, showing the
  // one title in the fixture's library.
  for (const char* target : {"/state", "/state?t=17", "/stateful"}) {
    const Parsed state = get(target);
    EXPECT_EQ(state.status, 200u);
    EXPECT_EQ(state.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(state.json()["needs_login"], false) << target;
    EXPECT_EQ(state.json()["library_size"], 1);
  }
}

TEST_F(ControlRequestTest, HistoryIsThePlayersRecordAlsoWithAQuery) {
  // One stored session of 3600 seconds; the answer lists it as not yet delivered, beside seven day
  // entries.
  history_add(Json{{"title", "Hades"}, {"store", "steam"}, {"started_at", "2024-03-09T18:04:11"},
                   {"ended_at", "2024-03-09T19:04:11"}, {"seconds", 3600}});
  for (const char* target : {"/history", "/history?t=17"}) {
    const Parsed history = get(target);
    EXPECT_EQ(history.status, 200u) << target;
    EXPECT_EQ(history.content_type, "application/json; charset=utf-8");
    ASSERT_EQ(history.json()["sessions"].size(), 1u) << history.body;
    EXPECT_EQ(history.json()["sessions"][0]["delivered"], false);
    EXPECT_EQ(history.json()["days"].size(), 7u);
  }
}

TEST_F(ControlRequestTest, GetOfLogsClearReadsTheLogAndDeletesNothing) {
  log("gestartet: <Hades>");
  // A GET to the clearing route only reads the log: the one line comes back and the stored log
  // keeps it.
  const Parsed logs = get("/logs-clear");
  ASSERT_EQ(logs.status, 200u);
  EXPECT_EQ(logs.json()["dir"], path_to_utf8(profile().log_dir));
  ASSERT_EQ(logs.json()["lines"].size(), 1u);
  EXPECT_TRUE(logs.json()["lines"][0].get<std::string>().ends_with("  gestartet: <Hades>"));
  EXPECT_EQ(read_log().size(), 1u);
}

TEST_F(ControlRequestTest, PostOfLogsClearLeavesOnlyItsOwnLine) {
  log("eins");
  log("zwei");
  // The POST clears the log and then writes its own line, so exactly one line is left.
  EXPECT_EQ(post("/logs-clear").json(), Json({{"ok", true}}));
  const Json lines = get("/logs").json()["lines"];
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].get<std::string>().ends_with("  Protokoll geleert")) << lines[0];
}

TEST_F(ControlRequestTest, LoginAnswersByTheBodyItGets) {
  struct Case {
    std::string body;
    unsigned status;
    std::string error_start;  // "" for {"ok": true}
  };
  const std::string server = fx.server.url();
  // Empty or keyless bodies get the missing-address message; bodies that are not a JSON object,
  // carry bytes before the object or give the server as a number get the generic error; wrong and
  // right credentials follow.
  const std::vector<Case> cases = {
      {"", 400, "Bitte die Adresse der Taldrin-Instanz eintragen."},
      {"{}", 400, "Bitte die Adresse der Taldrin-Instanz eintragen."},
      {"kein json", 400, "Unerwarteter Fehler: "},
      {"[1, 2]", 400, "Unerwarteter Fehler: "},
      {"\xEF\xBB\xBF{}", 400, "Unerwarteter Fehler: "},
      {R"({"server": 5})", 400, "Unerwarteter Fehler: "},
      {json_line({{"server", server}, {"username", "anna"}, {"password", "falsch"}}), 400, "Benutzername oder Passwort falsch."},
      {json_line({{"server", server}, {"username", "anna"}, {"password", "pw"}}), 200, ""},
  };
  for (const Case& c : cases) {
    const Parsed answer = post("/login", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.content_type, "application/json; charset=utf-8");
    if (c.error_start.empty()) {
      EXPECT_EQ(answer.json(), Json({{"ok", true}})) << c.body;
    } else {
      ASSERT_TRUE(answer.json().contains("error")) << answer.body;
      EXPECT_TRUE(answer.json()["error"].get<std::string>().starts_with(c.error_start))
          << c.body << " -> " << answer.body;
    }
  }
  // The last case signs in again, so the tracker ends ready.
  EXPECT_TRUE(tracker->ready());
}

TEST_F(ControlRequestTest, LogoutSignsOut) {
  EXPECT_EQ(post("/logout").json(), Json({{"ok", true}}));
  EXPECT_FALSE(tracker->ready());
  EXPECT_EQ(get("/state").json()["needs_login"], true);
}

TEST_F(ControlRequestTest, EpicCodeIsExchangedAndTheLinkRemovedAgain) {
  testing::ScopedEpicFake epic;
  epic.fake().accept_code("gut");
  epic.fake().add_game("ns1", "item1", "Celeste");
  // An empty code is refused with this exact body, and an unfinished body gets the generic error.
  EXPECT_EQ(post("/epic", R"({"code": ""})").body, R"({"error": "Bitte den Anmeldecode einf\u00fcgen."})");
  EXPECT_EQ(post("/epic", "{").json()["error"].get<std::string>().rfind("Unerwarteter Fehler: ", 0), 0u);
  // A code the fake accepts links the account and starts the library upload behind the answer.
  EXPECT_EQ(post("/epic", R"({"code": "gut"})").json(), Json({{"ok", true}, {"account", "Spieler"}}));
  // The library upload runs on behind the answer; its last step reloads the
  // library, and the tracker must outlive the thread's last touch after it.
  ASSERT_TRUE(testing::wait_until([&] { return !fx.server.requests_to("/api/me/library").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After the upload the server holds one linked game for the player.
  EXPECT_EQ(fx.server.player_data(testing::PLAYER)["epic"].size(), 1u);
  // An error set by hand shows that disconnecting also clears the stored error.
  tracker->with_state([](TrackerState& s) { s.epic_error = "kaputt"; });
  EXPECT_EQ(post("/epic-disconnect").json(), Json({{"ok", true}}));
  const Json state = get("/state").json();
  EXPECT_EQ(state["epic_account"], nullptr);
  EXPECT_EQ(state["epic_error"], "");
  EXPECT_EQ(state["epic_exact"], nullptr);
}

TEST_F(ControlRequestTest, NoticeSeenEmptiesTheStoredNotice) {
  save_config({{"pending_notice", {{"version", "2.0.0"}, {"notes", {"neu"}}, {"from", "1.9.0"}}}});
  EXPECT_EQ(post("/notice-seen").json(), Json({{"ok", true}}));
  // The stored notice is replaced by an empty string, not removed.
  EXPECT_EQ(load_config()["pending_notice"], "");
}

TEST_F(ControlRequestTest, AutostartFlipsAndReportsTheNewState) {
  testing::TempDir xdg;
  // On systems that read XDG_CONFIG_HOME, the autostart toggle writes under a temporary directory.
  testing::ScopedEnv env("XDG_CONFIG_HOME", path_to_utf8(xdg.path()));
  // Two posts flip the setting twice, so the check holds whatever the starting state is; the
  // snapshot then shows the second.
  const bool before = post("/autostart").json()["enabled"];
  const bool after = post("/autostart").json()["enabled"];
  EXPECT_NE(before, after);
  EXPECT_EQ(get("/state").json()["autostart"], after);
}

// With no update noted, the route answers 200 with an error body rather than with an error status.
TEST_F(ControlRequestTest, UpdateWithoutOfferAnswersOkWithTheError) {
  const Parsed answer = post("/update");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.json(), Json({{"error", "Kein Update vorgemerkt."}}));
}

TEST_F(ControlRequestTest, UnknownPostsAndOtherMethods) {
  EXPECT_EQ(post("/").status, 404u);
  EXPECT_EQ(post("/state").status, 404u);
  EXPECT_EQ(post("/loginx").status, 400u);  // "/login" is a prefix of it
  // These requests carry the key, so they reach the method check and get 501 instead of a refusal.
  for (const char* method : {"PUT", "DELETE", "HEAD", "OPTIONS", "PATCH"})
    EXPECT_EQ(send(request(method, "/state")).status, 501u) << method;
  EXPECT_TRUE(tracker->ready());
}

TEST_F(ControlRequestTest, RequestsWriteNothingToTheLog) {
  get("/");
  get("/state");
  post("/nirgends");
  send(request("PUT", "/"));
  send(request("POST", "/logout", "", "Origin: http://evil.example\r\n"));
  // Even a request closed without an answer, for its unreadable length, leaves the log empty.
  answer_request_bytes("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: zwei\r\n\r\n", *tracker, gate);
  EXPECT_TRUE(read_log().empty());
}

// Requests that must not reach a route, and the answer they get instead
// (0: the connection is closed without one).
TEST(ControlRequestRefusals, RefusedBeforeRouting) {
  // A fixture of its own, since these requests are written by hand instead of through request().
  TrackerFixture fx({"Hades"});
  auto tracker = fx.ready_tracker();
  ControlGate gate{PORT, GATE_KEY};
  struct Case {
    const char* name;
    std::string raw;
    unsigned status;
  };
  const std::string logout = "POST /logout HTTP/1.1\r\n";
  const std::string key = std::string("X-Taldrin-Key: ") + GATE_KEY + "\r\n";
  // Hosts must be a loopback name with this exact port; Origins must be http with the same host
  // and port; 65537 is one byte more than the next test lets through; the last five cases get no
  // answer because their length or framing cannot be read.
  const std::vector<Case> cases = {
      {"no host", "GET /state HTTP/1.0\r\n\r\n", 403},
      {"foreign host", "GET /state HTTP/1.1\r\nHost: evil.example:4711\r\n" + key + "\r\n", 403},
      {"rebound name", "GET /state HTTP/1.1\r\nHost: evil.example\r\n" + key + "\r\n", 403},
      {"other port", "GET /state HTTP/1.1\r\nHost: 127.0.0.1:4712\r\n" + key + "\r\n", 403},
      {"host without port", "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n" + key + "\r\n", 403},
      {"foreign origin", logout + HOST + "Origin: http://evil.example\r\n\r\n", 403},
      {"null origin", logout + HOST + "Origin: null\r\n\r\n", 403},
      {"origin of another port", logout + HOST + "Origin: http://127.0.0.1:4712\r\n\r\n", 403},
      {"https origin", logout + HOST + "Origin: https://127.0.0.1:4711\r\n\r\n", 403},
      {"cross-site fetch", logout + HOST + "Sec-Fetch-Site: cross-site\r\n\r\n", 403},
      {"body too large", logout + HOST + "Content-Length: 65537\r\n\r\n", 413},
      {"chunked body too large",
       logout + HOST + "Transfer-Encoding: chunked\r\n\r\n10001\r\n" + std::string(0x10001, 'a') + "\r\n0\r\n\r\n", 413},
      {"length not a number", logout + HOST + "Content-Length: zwei\r\n\r\n", 0},
      {"negative length", logout + HOST + "Content-Length: -1\r\n\r\n", 0},
      {"fractional length", logout + HOST + "Content-Length: 1.5\r\n\r\nx", 0},
      {"body shorter than announced", logout + HOST + "Content-Length: 10\r\n\r\nabc", 0},
      {"not http", "\x16\x03\x01\x02\x00", 0},
  };
  for (const Case& c : cases) {
    auto bytes = answer_request_bytes(c.raw, *tracker, gate);
    if (c.status == 0) {
      EXPECT_FALSE(bytes) << c.name;
    } else {
      ASSERT_TRUE(bytes) << c.name;
      EXPECT_EQ(parse_answer(*bytes).status, c.status) << c.name;
    }
    // Each case uses the sign-out route or a read, so a ready tracker shows that no refused
    // request was routed.
    EXPECT_TRUE(tracker->ready()) << c.name << " reached the sign-out";
  }
}

TEST(ControlRequestRefusals, OwnCallersAndThePageArePassed) {
  TrackerFixture fx({"Hades"});
  auto tracker = fx.ready_tracker();
  ControlGate gate{PORT, GATE_KEY};
  const std::string key = std::string("X-Taldrin-Key: ") + GATE_KEY + "\r\n";
  // Name case does not matter, the IPv6 loopback is accepted in brackets, a matching Origin with a
  // same-origin fetch passes, and a body of exactly 65536 bytes is within the cap.
  const std::vector<std::string> heads = {
      "Host: 127.0.0.1:4711\r\n" + key,
      "Host: localhost:4711\r\n" + key,
      "Host: LOCALHOST:4711\r\n" + key,
      "Host: [::1]:4711\r\n" + key,
      "Host: 127.0.0.1:4711\r\nOrigin: http://127.0.0.1:4711\r\nSec-Fetch-Site: same-origin\r\n" + key,
      "Host: localhost:4711\r\nOrigin: http://localhost:4711\r\n" + key,
      "Host: 127.0.0.1:4711\r\nContent-Length: 65536\r\n" + key,
  };
  for (const std::string& head : heads) {
    // Only the head announcing 65536 bytes gets a body of 65536 spaces, so its Content-Length is
    // honest.
    const std::string body = head.find("65536") != std::string::npos ? std::string(65536, ' ') : "";
    auto bytes = answer_request_bytes("POST /notice-seen HTTP/1.1\r\n" + head + "\r\n" + body, *tracker, gate);
    ASSERT_TRUE(bytes) << head;
    EXPECT_EQ(parse_answer(*bytes).status, 200u) << head;
  }
  // A cross-site GET of the page is harmless: the browser does not let the
  // foreign site read it.
  auto page = answer_request_bytes("GET / HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nSec-Fetch-Site: cross-site\r\n\r\n", *tracker, gate);
  ASSERT_TRUE(page);
  EXPECT_EQ(parse_answer(*page).status, 200u);
}

// Any local program can reach the port: without this run's key nothing but
// the page shell is served, whatever else the request gets right.
TEST(ControlRequestKey, EveryRouteButThePageShellWantsTheKey) {
  TrackerFixture fx({"Hades"});
  auto tracker = fx.ready_tracker();
  ControlGate gate{PORT, GATE_KEY};
  // The key's last character 'f' becomes '0', so the wrong key has the right length and differs in
  // one place.
  std::string wrong = GATE_KEY;
  wrong.back() = '0';
  struct Case {
    std::string method, target, key_line;
    unsigned status;
  };
  const std::string right = std::string("X-Taldrin-Key: ") + GATE_KEY + "\r\n";
  // Only '/', with or without a query, is served without a key; '/index.html' needs it, though
  // with the key it is the page. A PUT without the key is refused before its method is looked at.
  const std::vector<Case> cases = {
      {"GET", "/", "", 200},
      {"GET", "/?x=1", "", 200},
      {"GET", "/state", "", 403},
      {"GET", "/logs", "", 403},
      {"GET", "/index.html", "", 403},
      {"GET", "/state", "X-Taldrin-Key: " + wrong + "\r\n", 403},
      {"GET", "/state", "X-Taldrin-Key: \r\n", 403},
      {"GET", "/state", "X-Taldrin-Key: " + std::string(GATE_KEY).substr(1) + "\r\n", 403},
      {"GET", "/state", right + right, 403},  // sent twice counts as none
      {"GET", "/state", right, 200},
      {"POST", "/logout", "", 403},
      {"POST", "/show", "", 403},
      {"POST", "/epic", "", 403},
      {"POST", "/login", "", 403},
      {"POST", "/ticket", "", 403},
      {"PUT", "/state", "", 403},
      {"PUT", "/state", right, 501},
  };
  for (const Case& c : cases) {
    const std::string raw = c.method + " " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n" + c.key_line +
                            "Content-Length: 0\r\n\r\n";
    auto bytes = answer_request_bytes(raw, *tracker, gate);
    ASSERT_TRUE(bytes) << c.method << " " << c.target;
    const Parsed answer = parse_answer(*bytes);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " " << c.key_line;
    // All refusals share one body.
    if (c.status == 403) {
      EXPECT_EQ(answer.json(), Json({{"error", "Zugriff verweigert"}}));
    }
  }
  EXPECT_TRUE(tracker->ready());
}

TEST_F(ControlRequestTest, ATicketIsTradedForTheKeyOnce) {
  // post sends the key, so a ticket is issued only to a caller that already has the key.
  const Json issued = post("/ticket").json();
  ASSERT_TRUE(issued.contains("ticket")) << issued;
  const std::string ticket = issued["ticket"];
  EXPECT_EQ(ticket.size(), 64u);
  EXPECT_NE(ticket, GATE_KEY);
  auto trade = [&](const std::string& t) {
    // The trade request has no key line, only the ticket and an Origin naming this server.
    const std::string raw = "POST /key HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nOrigin: http://127.0.0.1:4711\r\n"
                            "X-Taldrin-Ticket: " + t + "\r\nContent-Length: 0\r\n\r\n";
    auto bytes = answer_request_bytes(raw, *tracker, gate);
    return bytes ? parse_answer(*bytes) : Parsed{};
  };
  // The first character is swapped for another digit so the value differs in one place; a miss
  // erases nothing, so the real ticket still trades afterwards.
  EXPECT_EQ(trade((ticket[0] == '0' ? "1" : "0") + ticket.substr(1)).status, 403u);
  const Parsed first = trade(ticket);
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.json(), Json({{"key", GATE_KEY}}));
  // The first trade erased the ticket, so the same value is refused and no key is returned.
  const Parsed again = trade(ticket);
  EXPECT_EQ(again.status, 403u);
  EXPECT_FALSE(again.json().contains("key"));
  // An empty ticket matches nothing that was issued.
  EXPECT_EQ(trade("").status, 403u);
}

TEST(ControlGateTickets, OnlyTheNewestStayOpen) {
  ControlGate gate{PORT, GATE_KEY};
  const std::string oldest = gate.issue_ticket();
  std::vector<std::string> later;
  // Sixteen more tickets push out the first; each of the sixteen then trades once.
  for (size_t i = 0; i < MAX_OPEN_TICKETS; ++i) later.push_back(gate.issue_ticket());
  EXPECT_FALSE(gate.redeem_ticket(oldest));
  for (const auto& t : later) EXPECT_TRUE(gate.redeem_ticket(t));
}

// Framing, sniffing and the Referer are ruled out in every answer, refusals
// and errors included.
TEST_F(ControlRequestTest, EveryAnswerCarriesTheSafetyHeaders) {
  // The list includes a route miss, an unsupported method, a login error, a keyless request
  // refused with 403 and a 413 for an announced body of 100000 bytes.
  const std::vector<std::string> raws = {
      request("GET", "/"),
      request("GET", "/state"),
      request("POST", "/nirgends"),
      request("PUT", "/"),
      request("POST", "/login", "kein json"),
      "GET /state HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
      "POST /login HTTP/1.1\r\n" + HOST + "Content-Length: 100000\r\n\r\n",
  };
  for (const std::string& raw : raws) {
    // send requires an answer, so each of these must be answered rather than closed.
    Parsed answer = send(raw);
    EXPECT_EQ(answer.headers["Content-Security-Policy"], "frame-ancestors 'none'") << raw;
    EXPECT_EQ(answer.headers["X-Frame-Options"], "DENY") << raw;
    EXPECT_EQ(answer.headers["X-Content-Type-Options"], "nosniff") << raw;
    EXPECT_EQ(answer.headers["Referrer-Policy"], "no-referrer") << raw;
  }
}

}  // namespace
}  // namespace taldrin
