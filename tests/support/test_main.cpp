// The entry of the test programs: GoogleTest's own, plus a watchdog that ends
// the program with the test's name when a single test hangs, so a hang is a
// named failure instead of a run that never ends.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int DEFAULT_LIMIT_SECONDS = 600;
constexpr const char* LIMIT_VARIABLE = "TALDRIN_TEST_HANG_SECONDS";

int limit_seconds() {
  const char* value = std::getenv(LIMIT_VARIABLE);
  const int seconds = value ? std::atoi(value) : 0;
  return seconds > 0 ? seconds : DEFAULT_LIMIT_SECONDS;
}

class HangWatchdog : public testing::EmptyTestEventListener {
 public:
  explicit HangWatchdog(std::chrono::seconds limit) : limit_(limit) {}
  ~HangWatchdog() override { stop(); }

  // Only a run of tests starts the thread (listing them does not).
  void OnTestProgramStart(const testing::UnitTest&) override { thread_ = std::thread([this] { watch(); }); }
  void OnTestProgramEnd(const testing::UnitTest&) override { stop(); }

  void OnTestStart(const testing::TestInfo& info) override {
    std::lock_guard lock(mutex_);
    test_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
    ++started_;
    changed_.notify_all();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    test_.clear();
    changed_.notify_all();
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (test_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto watched = started_;
      if (changed_.wait_until(lock, deadline_, [&] { return stop_ || started_ != watched || test_.empty(); }))
        continue;
      std::fprintf(stderr, "\n[  HANG    ] %s ran for more than %lld s; ending the test program\n", test_.c_str(),
                   static_cast<long long>(limit_.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string test_;
  std::chrono::steady_clock::time_point deadline_;
  unsigned long started_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(limit_seconds())));
  return RUN_ALL_TESTS();
}
