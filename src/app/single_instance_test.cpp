#include "app/single_instance.h"

#include <gtest/gtest.h>

#include "common/json_form.h"
#include "local_server.h"
#include "platform/instance_lock.h"
#include "platform/files.h"
#include "profile/profile_dir.h"
#include "support/http_receiver.h"
#include "support/test_env.h"
#include "support/wine.h"

namespace taldrin {
namespace {

using testing::read_bytes;
using testing::write_bytes;

constexpr const char* RUNNING_KEY = "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12";

// The file holds the control key: only this account may read it.
TEST(SingleInstanceTest, NoteRunningWritesOneOwnerOnlyLineAndReplacesTheOldFile) {
  testing::ScopedProfile profile_dir;
  write_bytes(profile().lock_file, "{\"url\": \"http://127.0.0.1:9/\", \"pid\": 1, \"alt\": true}\n");
  note_running("http://127.0.0.1:4711/", RUNNING_KEY);
  EXPECT_EQ(read_bytes(profile().lock_file), "{\"url\": \"http://127.0.0.1:4711/\", \"pid\": " +
                                                 std::to_string(current_process_id()) + ", \"key\": \"" +
                                                 RUNNING_KEY + "\"}");
  // Wine keeps no Windows access rights on the host's files.
  if (!testing::running_under_wine()) {
    EXPECT_TRUE(is_owner_only(profile().lock_file));
  }
}

TEST(SingleInstanceTest, WakeRunningPostsShowWithTheKeyToTheRecordedServer) {
  testing::ScopedProfile profile_dir;
  testing::HttpReceiver server([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", "{\"ok\": true}"};
  });
  // Trailing slashes of the recorded address are dropped before "/show".
  note_running(server.url() + "//", RUNNING_KEY);
  EXPECT_TRUE(wake_running());
  const auto shows = server.requests_to("/show");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].method, "POST");
  EXPECT_EQ(shows[0].target, "/show");
  EXPECT_EQ(shows[0].body, "");
  EXPECT_EQ(shows[0].control_key, RUNNING_KEY);
}

TEST(SingleInstanceTest, WakeRunningFailsQuietly) {
  LocalTaldrinServer server;
  server.force("/show", 500, "{\"error\": \"kaputt\"}");
  LocalTaldrinServer stopped;
  const std::string refused = stopped.url();
  stopped.stop();
  struct Case {
    const char* what;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"no instance file", std::nullopt},
      {"not JSON", "{\"url\": "},
      {"no url", "{\"pid\": 5}"},
      {"url not text", "{\"url\": 5}"},
      {"error status", json_line({{"url", server.url() + "/"}, {"pid", 1}})},
      {"connection refused", json_line({{"url", refused + "/"}, {"pid", 1}})},
      {"not the loopback address", "{\"url\": \"http://192.0.2.1:80/\", \"pid\": 1}"},
  };
  for (const Case& c : cases) {
    testing::ScopedProfile profile_dir;
    if (c.file) write_bytes(profile().lock_file, *c.file);
    EXPECT_FALSE(wake_running()) << c.what;
  }
  EXPECT_EQ(server.requests_to("/show").size(), 1u);
}

#ifndef _WIN32
// On Windows the mutex would stay with the test program for its whole run;
// the Windows tests start the program itself instead.
TEST(SingleInstanceTest, SecondClaimInTheSameProfileIsRefused) {
  testing::ScopedProfile profile_dir;
  EXPECT_TRUE(single_instance());
  EXPECT_FALSE(single_instance());
  testing::ScopedProfile other_profile;
  EXPECT_TRUE(single_instance());
}
#endif

// Any account can make a mutex of the shared name first; only one of this
// account's means a tracker of this player runs.
TEST(SingleInstanceDecision, OnlyThisAccountsMutexesStopAStart) {
  struct Case {
    const char* what;
    MutexSight own, shared;
    bool may_run;
  };
  const Case cases[] = {
      {"nothing there", {false, true}, {false, true}, true},
      {"this account's tracker", {true, true}, {true, true}, false},
      {"this account's tracker, shared name taken by another", {true, true}, {true, false}, false},
      {"an older build of this account", {false, true}, {true, true}, false},
      {"shared name taken by another account", {false, true}, {true, false}, true},
      {"both names squatted by another account", {true, false}, {true, false}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(no_tracker_of_this_account(c.own, c.shared), c.may_run) << c.what;
}

}  // namespace
}  // namespace taldrin
