// logind's sleep announcements reach the watcher: a private bus stands in
// for the system bus and a small service there for logind, which hands out
// the delay lock and announces the sleep and the wake-up.
#include "platform/power_events.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/stand_in.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The logind stand-in: answers Inhibit with one end of a pipe and keeps the
// other, which reads end-of-file once the watcher lets its lock go.
struct FakeLogind {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  std::mutex mutex;
  std::vector<int> kept_ends;  // our end of every lock handed out
  std::atomic<bool> stop{false};
  std::thread loop;

  static int inhibit(sd_bus_message* call, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeLogind*>(userdata);
    int ends[2];
    if (pipe(ends) != 0) return -errno;
    {
      std::lock_guard lock(self->mutex);
      self->kept_ends.push_back(ends[0]);
    }
    int r = sd_bus_reply_method_return(call, "h", ends[1]);
    close(ends[1]);  // the reply carries a copy
    return r;
  }

  bool start(const std::string& address) {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END,
    };
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
      return false;
    if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                 this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0)
      return false;
    loop = std::thread([this] {
      while (!stop) {
        std::lock_guard lock(bus_mutex);
        if (sd_bus_process(bus, nullptr) > 0) continue;
        sd_bus_wait(bus, 20000);
      }
    });
    return true;
  }

  void announce(bool going_to_sleep) {
    std::lock_guard lock(bus_mutex);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                       going_to_sleep ? 1 : 0);
    sd_bus_flush(bus);
  }

  std::size_t locks_handed_out() {
    std::lock_guard lock(mutex);
    return kept_ends.size();
  }

  // True once the holder of lock `n` has closed it.
  bool released(std::size_t n) {
    int fd;
    {
      std::lock_guard lock(mutex);
      fd = kept_ends.at(n);
    }
    pollfd p{fd, POLLIN, 0};
    char byte;
    return poll(&p, 1, 0) == 1 && read(fd, &byte, 1) == 0;
  }

  ~FakeLogind() {
    stop = true;
    if (loop.joinable()) loop.join();
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
    for (int fd : kept_ends) close(fd);
  }

 private:
  std::mutex bus_mutex;
};

TEST(PowerEventsPosix, LogindSleepAndWakeReachTheWatcherAndTheDelayLockIsLetGo) {
  if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon (package dbus-daemon)";
  testing::TempDir dir;
  const std::string address = "unix:path=" + (dir.path() / "bus").string();
  ChildOptions options;
  options.output = ChildOutput::discard;
  ChildProcess daemon("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address},
                      options);
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(dir.path() / "bus"); }, 10s));
  FakeLogind logind;
  ASSERT_TRUE(logind.start(address));

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PowerChange> heard;
  testing::ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", address);
  watch_power_changes([&](PowerChange change) {
    std::lock_guard lock(mutex);
    heard.push_back(change);
    changed.notify_all();
  });
  auto wait_heard = [&](std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return heard.size() >= n; });
  };

  // The watcher holds a delay lock before any sleep comes.
  ASSERT_TRUE(testing::wait_until([&] { return logind.locks_handed_out() == 1; }, 10s));
  EXPECT_FALSE(logind.released(0));
  logind.announce(true);
  ASSERT_TRUE(wait_heard(1));
  EXPECT_TRUE(testing::wait_until([&] { return logind.released(0); }, 10s));
  logind.announce(false);
  ASSERT_TRUE(wait_heard(2));
  // After the wake-up it holds the next sleep back again.
  EXPECT_TRUE(testing::wait_until([&] { return logind.locks_handed_out() == 2; }, 10s));
  EXPECT_FALSE(logind.released(1));
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, (std::vector<PowerChange>{PowerChange::suspending, PowerChange::resumed}));
  daemon.terminate();
}

}  // namespace
}  // namespace taldrin
