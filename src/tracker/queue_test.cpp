#include "tracker/queue.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/text.h"
#include "platform/env.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::ScopedProfile;
using testing::write_bytes;

Json record(int n) {
  return Json{{"title", "Spiel " + std::to_string(n)}, {"store", "steam"},
              {"started_at", "2024-03-09T18:04:11"}, {"ended_at", "2024-03-09T19:04:11"},
              {"seconds", 3600}};
}

TEST(QueueTest, WrittenFormAndOrder) {
  ScopedProfile p;
  queue_add(Json{{"title", "M\xC3\xBCller"}, {"seconds", 60}});
  queue_add(Json{{"title", "B"}});
  EXPECT_EQ(read_bytes(p.dir() / "pending_sessions.json"),
            "[\n  {\n    \"title\": \"M\\u00fcller\",\n    \"seconds\": 60\n  },\n  {\n    \"title\": \"B\"\n  }\n]");
  queue_remove_delivered(1);
  EXPECT_EQ(read_bytes(p.dir() / "pending_sessions.json"), "[\n  {\n    \"title\": \"B\"\n  }\n]");
  queue_remove_delivered(5);
  EXPECT_EQ(read_bytes(p.dir() / "pending_sessions.json"), "[]");
}

TEST(QueueTest, MissingFileIsAnEmptyQueue) {
  ScopedProfile p;
  EXPECT_EQ(queue_load(), Json::array());
  queue_add(record(1));
  EXPECT_EQ(queue_load().size(), 1u);
}

TEST(QueueTest, UnusableFileIsSetAsideNotOverwritten) {
  const std::string contents[] = {"{\"title\": \"x\"}", "[1, 2]", "not json", "\xEF\xBB\xBF[]"};
  for (const auto& bytes : contents) {
    ScopedProfile p;
    write_bytes(p.dir() / "pending_sessions.json", bytes);
    queue_add(record(1));
    EXPECT_EQ(queue_load().size(), 1u);
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(p.dir()))
      if (e.path().filename().string().rfind("pending_sessions.broken-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << bytes;
    EXPECT_EQ(read_bytes(aside[0]), bytes);
    const auto lines = read_log();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("beiseitegelegt"), std::string::npos);
  }
}

// A queue file that exists but cannot be read (here a folder took its
// place) is kept aside like a broken one, never written over.
TEST(QueueTest, UnreadableFileIsSetAsideNotOverwritten) {
  ScopedProfile p;
  const fs::path queue = p.dir() / "pending_sessions.json";
  write_bytes(queue / "inside.txt", "keep");
  queue_add(record(1));
  ASSERT_EQ(queue_load().size(), 1u);
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(p.dir()))
    if (e.path().filename().string().rfind("pending_sessions.broken-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_bytes(aside[0] / "inside.txt"), "keep");
#ifdef _WIN32
  // Held open by another program without sharing: it can be neither read nor
  // moved, so it stays as it is and the record goes to the log.
  HANDLE held = CreateFileW(queue.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  queue_add(record(2));
  CloseHandle(held);
  EXPECT_EQ(queue_load().size(), 1u);
  const auto lines = read_log();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Sitzung nicht eingereiht"), std::string::npos);
#endif
}

TEST(QueueTest, ConcurrentAddsLoseNothing) {
  ScopedProfile p;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) queue_add(record(t * 100 + i));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(queue_load().size(), 100u);
}

// The child side of the fault test below: appends records until it is killed.
TEST(QueueFaultWriter, AppendForever) {
  const auto dir = get_env("TALDRIN_QUEUE_WRITER_APPDATA");
  if (!dir) GTEST_SKIP() << "only runs as the child of the fault test";
  set_env("APPDATA", *dir);
  init_profile();
  for (int i = 0;; ++i) queue_add(record(i));
}

TEST(QueueFaultTest, KilledInTheMiddleOfWritesLeavesAWholeQueue) {
  ScopedProfile p;
  std::mt19937 rng(42);
  std::size_t last = 0;
  for (int round = 0; round < 12; ++round) {
    ChildOptions options;
    options.output = ChildOutput::discard;
    options.extra_env = {{"TALDRIN_QUEUE_WRITER_APPDATA", path_to_utf8(p.root())}};
    ChildProcess writer(testing::binary_dir() / current_executable().filename(),
                        {"--gtest_filter=QueueFaultWriter.AppendForever"}, options);
    // Let it write for a while past what the last round left, then kill it
    // at a random moment, most likely in the middle of a write.
    const auto written = [&] {
      auto q = json_parse(read_bytes(p.dir() / "pending_sessions.json"));
      return q && q->is_array() ? q->size() : 0u;
    };
    for (int i = 0; i < 3000 && written() <= last; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 60));
    writer.terminate();
    writer.wait_for(std::chrono::seconds(10));
    const auto parsed = json_parse(read_bytes(p.dir() / "pending_sessions.json"));
    ASSERT_TRUE(parsed && parsed->is_array()) << "round " << round;
    EXPECT_GE(parsed->size(), last);  // nothing written before was lost
    last = parsed->size();
  }
  EXPECT_GT(last, 0u);
}

}  // namespace
}  // namespace taldrin
