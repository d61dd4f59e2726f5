/*
 * Tests the log's house-keeping: start-up retention of dated daily files against a fixed today,
 * removal of the legacy file, clearing through clear_log_in and clear_log, and the ISO date
 * parsing that decides which names carry a date. Most tests build files in a temporary folder; the
 * clearing test uses a scoped profile so the public log functions write into it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "profile/log.h"
#include "profile/log_files.h"
#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using testing::TempDir;
using testing::write_bytes;

// Sorted so the comparisons do not depend on the order in which the folder lists its entries.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The cutoff is 10 March minus seven days, that is 3 March: dated daily files before it go, and a
// name whose stem parses to no date is kept whatever its age.
TEST(LogCleanupTest, RetentionKeepsSevenDaysAndWhatIsNoDate) {
  TempDir temp;
  const fs::path dir = temp.path() / "logs", legacy = temp.path() / "tracker.log";
  // "2024-3-1" has eight characters and is tried as the basic form, but "-3" fails the digit test,
  // so it counts as no date and stays.
  const char* files[] = {
      "tracker-2024-02-10.log",      // a month old
      "tracker-2024-03-02.log",      // eight days before
      "tracker-20240301.log",        // basic calendar form is a date too
      "tracker-2024-03-03.log",      // seven days before: kept
      "tracker-2024-03-10.log",      // today
      "tracker-notes.log",           // no date
      "tracker-2024-02-30.log",      // no such day
      "tracker-2024-3-1.log",        // not a calendar date form
      "tracker-2024-03-02.log.full", // overflow files are not touched
      "tracker-2024-02-01.log.full",
      "andere.log",
  };
  for (const char* f : files) write_bytes(dir / f, "x\n");
  write_bytes(legacy, "alt\n");

  // Today is passed in, so the result does not depend on the clock.
  cleanup_logs_in(dir, legacy, year(2024) / March / 10);

  // The overflow files and andere.log survive because only names starting with "tracker-" and
  // ending in ".log" are daily files.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{
                               "andere.log", "tracker-2024-02-01.log.full", "tracker-2024-02-30.log",
                               "tracker-2024-03-02.log.full", "tracker-2024-03-03.log",
                               "tracker-2024-03-10.log", "tracker-2024-3-1.log", "tracker-notes.log"}));
  EXPECT_FALSE(fs::exists(legacy));
}

// A file dated exactly on today minus seven is kept: 5 March 2024 minus seven is 27 February
// because February has 29 days, while in 2023 it is 26 February.
TEST(LogCleanupTest, CutoffCountsCalendarDays) {
  struct Case { year_month_day today, file; bool kept; };
  const Case cases[] = {
      {year(2024) / March / 5, year(2024) / February / 27, true},   // leap year
      {year(2024) / March / 5, year(2024) / February / 26, false},
      {year(2023) / March / 5, year(2023) / February / 26, true},
      {year(2025) / January / 3, year(2024) / December / 27, true},
      {year(2025) / January / 3, year(2024) / December / 26, false},
      {year(2025) / January / 3, year(2025) / January / 9, true},   // a future date stays
  };
  for (const auto& c : cases) {
    TempDir temp;
    char name[40];
    std::snprintf(name, sizeof name, "tracker-%04d-%02u-%02u.log", int(c.file.year()),
                  unsigned(c.file.month()), unsigned(c.file.day()));
    SCOPED_TRACE(name);
    write_bytes(temp.path() / name, "x\n");
    cleanup_logs_in(temp.path(), temp.path() / "tracker.log", c.today);
    EXPECT_EQ(fs::exists(temp.path() / name), c.kept);
  }
}

// A missing folder lists no entries, the legacy file is still removed, and the second call finds
// it already gone without throwing.
TEST(LogCleanupTest, MissingFolderStillRemovesLegacyFile) {
  TempDir temp;
  write_bytes(temp.path() / "tracker.log", "alt\n");
  EXPECT_NO_THROW(cleanup_logs_in(temp.path() / "logs", temp.path() / "tracker.log", year(2024) / March / 10));
  EXPECT_FALSE(fs::exists(temp.path() / "tracker.log"));
  EXPECT_NO_THROW(cleanup_logs_in(temp.path() / "logs", temp.path() / "tracker.log", year(2024) / March / 10));
}

// "tracker-x.log.bak" is removed too, since clearing takes any name with ".log" after the prefix;
// clear_log then writes its own line into a fresh daily file.
TEST(LogCleanupTest, ClearingLeavesOneFileWithOneLine) {
  testing::ScopedProfile scoped;
  const fs::path dir = profile().log_dir;
  for (const char* f : {"tracker-2024-03-08.log", "tracker-2024-03-09.log", "tracker-2024-03-09.log.full",
                        "tracker-notes.log", "tracker-x.log.bak"})
    write_bytes(dir / f, "alt\n");
  log("heute");

  clear_log();

  EXPECT_EQ(names_in(dir), std::vector<std::string>{_log_file().filename().string()});
  // Compares the log with a vector of its own first line, which holds only if exactly one line is
  // left.
  EXPECT_EQ(read_log(), std::vector<std::string>{read_log().at(0)});
  const std::string line = read_log().at(0);
  // The stamp "YYYY-MM-DD hh:mm:ss" is 19 characters, followed by two spaces and the message.
  EXPECT_EQ(line.substr(19), "  Protokoll geleert");
  // Skips the eight characters of "tracker-" to compare the file's date with the line's date.
  EXPECT_EQ(line.substr(0, 10), _log_file().filename().string().substr(8, 10));
}

TEST(LogCleanupTest, ClearingKeepsOtherFiles) {
  TempDir temp;
  for (const char* f : {"tracker-2024-03-09.log", "tracker-2024-03-09.log.full", "notiz.txt", "tracker.txt"})
    write_bytes(temp.path() / f, "x\n");
  clear_log_in(temp.path());
  // "tracker.txt" lacks the "tracker-" prefix and "notiz.txt" has neither part, so both stay.
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"notiz.txt", "tracker.txt"}));
  EXPECT_NO_THROW(clear_log_in(temp.path() / "fehlt"));
}

TEST(LogCleanupTest, IsoDates) {
  struct Case { const char* text; bool is_date; };
  // "+2024-03-09" and the one with a trailing space are eleven characters, fitting neither form;
  // "2024-03-9x" has the extended form's dashes but "9x" fails the digit test.
  const Case cases[] = {{"2024-03-09", true}, {"20240309", true}, {"2024-02-29", true},
                        {"2023-02-29", false}, {"2024-13-01", false}, {"2024-00-10", false},
                        {"2024-3-9", false}, {"2024-03-9x", false}, {"notes", false},
                        {"", false}, {"+2024-03-09", false}, {"2024-03-09 ", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_iso_date(c.text).has_value(), c.is_date) << c.text;
  EXPECT_EQ(parse_iso_date("2024-03-09"), year(2024) / March / 9);
}

}  // namespace
}  // namespace taldrin
