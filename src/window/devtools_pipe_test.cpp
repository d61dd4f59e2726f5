/*
 * Runs DevToolsPipe against a browser side played by the test, which reads and writes duplicates
 * of a PipeStream's child ends. PipeWithPeer builds the stream, the peer and the pipe in that
 * order, because the peer must copy the child ends before they are closed and before the pipe
 * takes the stream. The tests cover answers matched by id across events and reordering, error
 * answers, timeouts, the stream's end, and the two result helpers.
 */
#include "window/devtools_pipe.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/errors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace taldrin {
namespace {

using namespace std::chrono_literals;

// The browser's side of the pipe, played by the test: its own copies of the
// child's ends, so that closing them is the browser going away.
class FakePeer {
 public:
  // After close_child_ends only these copies remain on the browser side, so closing them makes the
  // pipe's reader see the end.
  explicit FakePeer(PipeStream& stream) {
    in_ = copy(stream.child_reads());
    out_ = copy(stream.child_writes());
    stream.close_child_ends();
  }
  ~FakePeer() { close(); }

  // The next message the program sent, without its NUL.
  Json next() {
    std::string text;
    char c;
    while (read_byte(c) && c != '\0') text.push_back(c);
    return Json::parse(text);
  }
  void send_raw(const std::string& bytes) {
    for (char c : bytes) write_byte(c);  // byte by byte: messages split across reads
  }
  void send(const Json& message) { send_raw(message.dump() + std::string(1, '\0')); }
  void close() {
#ifdef _WIN32
    if (in_ != -1) CloseHandle(reinterpret_cast<HANDLE>(in_));
    if (out_ != -1) CloseHandle(reinterpret_cast<HANDLE>(out_));
#else
    if (in_ != -1) ::close(static_cast<int>(in_));
    if (out_ != -1) ::close(static_cast<int>(out_));
#endif
    // Resetting to -1 makes a later close do nothing, such as the destructor's after PipeWithPeer
    // has already closed.
    in_ = out_ = -1;
  }

 private:
#ifdef _WIN32
  static std::intptr_t copy(std::intptr_t h) {
    HANDLE out = nullptr;
    DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(h), GetCurrentProcess(), &out, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    return reinterpret_cast<std::intptr_t>(out);
  }
  bool read_byte(char& c) {
    DWORD got = 0;
    return ReadFile(reinterpret_cast<HANDLE>(in_), &c, 1, &got, nullptr) && got == 1;
  }
  void write_byte(char c) {
    DWORD put = 0;
    WriteFile(reinterpret_cast<HANDLE>(out_), &c, 1, &put, nullptr);
  }
#else
  static std::intptr_t copy(std::intptr_t fd) { return ::dup(static_cast<int>(fd)); }
  bool read_byte(char& c) { return ::read(static_cast<int>(in_), &c, 1) == 1; }
  // The (void)! form discards write's result without an unused-result warning.
  void write_byte(char c) { (void)!::write(static_cast<int>(out_), &c, 1); }
#endif
  std::intptr_t in_ = -1, out_ = -1;
};

struct PipeWithPeer {
  PipeWithPeer() {
    auto stream = std::make_unique<PipeStream>();
    peer = std::make_unique<FakePeer>(*stream);
    pipe = std::make_unique<DevToolsPipe>(std::move(stream));
  }
  // Closing the peer first lets the reader see the end, so the pipe's destructor doesn't wait the
  // full READER_END_WAIT.
  ~PipeWithPeer() {
    peer->close();
    pipe.reset();
  }
  std::unique_ptr<FakePeer> peer;
  std::unique_ptr<DevToolsPipe> pipe;
};

// Gives a TaldrinError's text, or "(kein Fehler)" when f returns normally; other exceptions pass
// through.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const TaldrinError& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(DevToolsPipe, AnswersFindTheirCallersAcrossEventsAndOrder) {
  PipeWithPeer p;
  // Each call runs on its own thread because call blocks for its answer; reading a before starting
  // the second call fixes which message is which.
  auto first = std::async(std::launch::async, [&] {
    return p.pipe->call("Target.getTargets", Json::object(), "", 10s);
  });
  Json a = p.peer->next();
  auto second = std::async(std::launch::async, [&] {
    return p.pipe->call("Runtime.evaluate", {{"expression", "1+1"}, {"returnByValue", true}},
                        "SITZUNG", 10s);
  });
  Json b = p.peer->next();
  EXPECT_EQ(a["method"], "Target.getTargets");
  EXPECT_FALSE(a.contains("sessionId"));
  EXPECT_EQ(b["sessionId"], "SITZUNG");
  EXPECT_EQ(b["params"]["returnByValue"], true);
  EXPECT_NE(a["id"], b["id"]);

  // An event, then the second answer before the first.
  p.peer->send({{"method", "Target.targetCreated"}, {"params", {{"id", 99}}}});
  // The event's only id is inside params, so take passes over it, and b's answer is filed while
  // a's caller still waits.
  p.peer->send({{"id", b["id"]}, {"sessionId", "SITZUNG"},
                {"result", {{"result", {{"type", "number"}, {"value", 2}}}}}});
  p.peer->send({{"id", a["id"]}, {"result", {{"targetInfos", Json::array()}}}});
  EXPECT_EQ(evaluated_value(second.get()), 2);
  EXPECT_EQ(first.get(), (Json{{"targetInfos", Json::array()}}));
}

TEST(DevToolsPipe, ErrorAnswerSilenceAndClosedPipeAreFailures) {
  PipeWithPeer p;
  auto refused = std::async(std::launch::async, [&] {
    return error_of([&] { p.pipe->call("Target.attachToTarget", Json::object(), "", 10s); });
  });
  Json m = p.peer->next();
  p.peer->send({{"id", m["id"]}, {"error", {{"code", -32602}, {"message", "No target with given id found"}}}});
  EXPECT_EQ(refused.get(), "Browser meldet: No target with given id found");

  // Fifty milliseconds without a reply gives NO_ANSWER's text but leaves the pipe open.
  EXPECT_EQ(error_of([&] { p.pipe->call("Target.getTargets", Json::object(), "", 50ms); }),
            "Browser antwortet nicht");
  EXPECT_FALSE(p.pipe->ended());

  p.peer->close();
  ASSERT_TRUE([&] {
    // Polls up to 500 times at 10 ms, about five seconds, for the reader to notice the closed
    // ends.
    for (int i = 0; i < 500 && !p.pipe->ended(); ++i) std::this_thread::sleep_for(10ms);
    return p.pipe->ended();
  }());
  EXPECT_EQ(error_of([&] { p.pipe->call("Target.getTargets", Json::object(), "", 10s); }),
            "Verbindung zum Browser beendet");
  // send doesn't check ended, so this false comes from the failed write.
  EXPECT_FALSE(p.pipe->send("Browser.close"));
}

TEST(DevToolsPipe, AWaitingCallEndsWhenTheBrowserGoes) {
  PipeWithPeer p;
  auto waiting = std::async(std::launch::async, [&] {
    // The 60 s limit shows that the stream's end wakes the waiter long before any timeout.
    return error_of([&] { p.pipe->call("Runtime.evaluate", Json::object(), "S", 60s); });
  });
  p.peer->next();
  p.peer->close();
  EXPECT_EQ(waiting.get(), "Verbindung zum Browser beendet");
}

TEST(DevToolsPipe, PageTargetIsTheFirstPage) {
  struct Case {
    Json result;
    std::string target;
  } cases[] = {
      {{{"targetInfos", Json::array({{{"targetId", "W"}, {"type", "service_worker"}},
                                     {{"targetId", "P1"}, {"type", "page"}},
                                     {{"targetId", "P2"}, {"type", "page"}}})}},
       "P1"},
      {{{"targetInfos", Json::array({{{"targetId", "B"}, {"type", "browser"}}})}}, ""},
      {{{"targetInfos", Json::array({{{"type", "page"}}, {{"targetId", 5}, {"type", "page"}}})}}, ""},
      {{{"targetInfos", "keine"}}, ""},
      {Json::object(), ""},
  };
  // In the third case neither page counts, because the first has no targetId and the second's is a
  // number.
  for (const auto& c : cases) EXPECT_EQ(page_target(c.result), c.target) << c.result.dump();
}

TEST(DevToolsPipe, EvaluatedValue) {
  EXPECT_EQ(evaluated_value({{"result", {{"type", "string"}, {"value", "Hallo"}}}}), "Hallo");
  EXPECT_EQ(evaluated_value({{"result", {{"type", "undefined"}}}}), nullptr);
  EXPECT_EQ(evaluated_value(Json::object()), nullptr);
  EXPECT_EQ(error_of([] {
              evaluated_value({{"result", {{"type", "object"}}},
                               {"exceptionDetails", {{"text", "Uncaught"}}}});
            }),
            "Skript im Fenster fehlgeschlagen: Uncaught");
}

}  // namespace
}  // namespace taldrin
