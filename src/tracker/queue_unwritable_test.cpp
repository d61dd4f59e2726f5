// The queue when its file cannot be written: closed sessions stay in memory
// instead of vanishing, and the first save that succeeds writes them out.
#include <gtest/gtest.h>

#include <filesystem>

#include "profile/profile_dir.h"
#include "support/test_env.h"
#include "tracker/queue.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;

Json numbered_record(int n) {
  return Json{{"title", "Spiel " + std::to_string(n)}, {"store", "steam"},
              {"started_at", "2024-03-09T18:04:11"}, {"ended_at", "2024-03-09T19:04:11"},
              {"seconds", 3600 + n}};
}

// The profile folder replaced by a file: nothing in it can be written.
struct UnwritableProfile {
  explicit UnwritableProfile(const fs::path& dir) : dir_(dir), away_(dir.string() + "-weg") {
    fs::rename(dir_, away_);
    testing::write_bytes(dir_, "kein Ordner");
  }
  ~UnwritableProfile() { restore(); }
  void restore() {
    if (!fs::is_regular_file(dir_)) return;
    fs::remove(dir_);
    fs::rename(away_, dir_);
  }
  fs::path dir_, away_;
};

TEST(QueueUnwritableTest, RecordsWaitInMemoryUntilASaveSucceeds) {
  testing::ScopedProfile p;
  UnwritableProfile unwritable(p.dir());
  queue_add(numbered_record(1));
  queue_add(numbered_record(2));
  EXPECT_EQ(queue_load(), Json::array({numbered_record(1), numbered_record(2)}));
  queue_remove_delivered(1);
  EXPECT_EQ(queue_load(), Json::array({numbered_record(2)}));

  unwritable.restore();
  EXPECT_FALSE(fs::exists(profile().queue_file));
  queue_add(numbered_record(3));
  EXPECT_EQ(*json_parse(testing::read_bytes(profile().queue_file)), Json::array({numbered_record(2), numbered_record(3)}));
  EXPECT_EQ(queue_load(), Json::array({numbered_record(2), numbered_record(3)}));
}

TEST(QueueUnwritableTest, MemoryBelongsToItsProfileOnly) {
  {
    testing::ScopedProfile p;
    UnwritableProfile unwritable(p.dir());
    queue_add(numbered_record(1));
    EXPECT_EQ(queue_load().size(), 1u);
  }
  testing::ScopedProfile other;
  EXPECT_EQ(queue_load(), Json::array());
}

}  // namespace
}  // namespace taldrin
