/*
 * Tests reading the log back: which daily files are read, how many of their last lines come back
 * and in what order, how an unreadable file and bad bytes are handled, and where text is split
 * into lines. Files are written into temporary folders with tagged, numbered lines, so each
 * returned line shows its file and position.
 */
#include "profile/log.h"

#include <gtest/gtest.h>

#include "profile/log_files.h"
#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

// A daily file of `count` lines "<tag> <n>".
void write_daily(const fs::path& dir, const std::string& date, const std::string& tag, int count) {
  // Lines end in LF only; the reader splits at any line break.
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += tag;
    text += ' ';
    text += std::to_string(i);
    text += '\n';
  }
  write_bytes(dir / ("tracker-" + date + ".log"), text);
}

// "2024-03-<day>" for the numbered test days.
std::string day_date(int day) {
  // Zero-padded, so name order equals date order.
  char buf[16];
  std::snprintf(buf, sizeof buf, "2024-03-%02d", day);
  return buf;
}

TEST(LogReadTest, NewestThreeFilesAndLastLines) {
  struct Case {
    const char* name;
    int files, lines_each;
    size_t limit, expected;
    std::string first, last;
  };
  // With three files of 300, the newest gives all 300 and the second only its last 100, d2 201 to
  // 300, to reach 400; d1 is never opened. With four files the oldest is dropped before reading.
  const Case cases[] = {
      {"four files of 100", 4, 100, 400, 300, "d2 1", "d4 100"},
      {"three files of 300", 3, 300, 400, 400, "d2 201", "d3 300"},
      {"small limit", 2, 10, 3, 3, "d2 8", "d2 10"},
      {"one file", 1, 5, 400, 5, "d1 1", "d1 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    for (int f = 1; f <= c.files; ++f) {
      std::string tag = "d";
      tag += std::to_string(f);
      write_daily(temp.path(), day_date(f), tag, c.lines_each);
    }
    // The overflow file ends in ".log.full", not ".log", so it is never read even for the newest
    // date.
    write_bytes(temp.path() / ("tracker-" + day_date(c.files) + ".log.full"), "overflow\n");
    const auto lines = read_log_in(temp.path(), c.limit);
    ASSERT_EQ(lines.size(), c.expected);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
  }
}

TEST(LogReadTest, ZeroLimitGivesNoLines) {
  TempDir temp;
  write_daily(temp.path(), "2024-03-01", "d1", 5);
  // The reading loop stops before opening any file when the limit is zero.
  EXPECT_TRUE(read_log_in(temp.path(), 0).empty());
}

TEST(LogReadTest, FilesOrderByName) {
  TempDir temp;
  write_daily(temp.path(), "2024-03-10", "zehn", 1);
  write_daily(temp.path(), "2024-03-09", "neun", 1);
  write_daily(temp.path(), "2023-12-31", "silvester", 1);
  // Of four files the oldest, 2023-01-01, is dropped; the rest come out oldest first.
  write_daily(temp.path(), "2023-01-01", "alt", 1);
  EXPECT_EQ(read_log_in(temp.path(), 400), (std::vector<std::string>{"silvester 1", "neun 1", "zehn 1"}));
}

TEST(LogReadTest, UnreadableFileIsSkipped) {
  TempDir temp;
  write_daily(temp.path(), "2024-03-08", "acht", 2);
  write_daily(temp.path(), "2024-03-09", "neun", 2);
  // The test expects this entry to be skipped; it still takes one of the three newest slots
  // because names are trimmed before reading, and limit 3 takes both neun lines, then acht's last.
  fs::create_directories(temp.path() / "tracker-2024-03-10.log");  // cannot be read as a file
  EXPECT_EQ(read_log_in(temp.path(), 3), (std::vector<std::string>{"acht 2", "neun 1", "neun 2"}));
}

TEST(LogReadTest, BadBytesBecomeReplacementCharacter) {
  TempDir temp;
  // A lone \xFC is not UTF-8, \xFF and \xFE each become their own U+FFFD, and CR LF and LF both
  // end lines.
  write_bytes(temp.path() / "tracker-2024-03-09.log", "M\xFCller\r\nok \xC3\xBC\r\nhalb \xFF\xFE\n");
  EXPECT_EQ(read_log_in(temp.path(), 400),
            (std::vector<std::string>{"M\xEF\xBF\xBDller", "ok \xC3\xBC", "halb \xEF\xBF\xBD\xEF\xBF\xBD"}));
}

TEST(LogReadTest, MissingFolderIsAnEmptyLog) {
  TempDir temp;
  EXPECT_TRUE(read_log_in(temp.path() / "logs", 400).empty());
  testing::ScopedProfile scoped;
  // The public wrapper also gives an empty log for a fresh scoped profile.
  EXPECT_TRUE(read_log().empty());
}

TEST(LogReadTest, SplitsAtEveryLineBreak) {
  struct Case { std::string text; std::vector<std::string> lines; };
  // "a\r\rb" has two separate CR breaks, hence an empty line; tab, U+001F, U+202A and U+00A0 are
  // no breaks; a final break starts no empty line, so "\n" gives one empty line.
  const Case cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\vb", {"a", "b"}},
      {"a\fb", {"a", "b"}},
      {"a\x1c" "b", {"a", "b"}},
      {"a\x1d" "b", {"a", "b"}},
      {"a\x1e" "b", {"a", "b"}},
      {"a\xC2\x85" "b", {"a", "b"}},
      {"a\xE2\x80\xA8" "b", {"a", "b"}},
      {"a\xE2\x80\xA9" "b", {"a", "b"}},
      {"a\tb\x1f" "c\xE2\x80\xAA" "d\xC2\xA0" "e", {"a\tb\x1f" "c\xE2\x80\xAA" "d\xC2\xA0" "e"}},
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"ohne Ende", {"ohne Ende"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace taldrin
