/*
 * Tests writing log lines: the exact bytes of a line and the daily file it lands in, appending
 * across a change of date, setting a file aside once it passes LOG_MAX_BYTES, swallowing failures,
 * whole lines under concurrent writers, and the public log recreating a deleted folder. Most tests
 * call write_log_line with a fixed time from at() and a temporary folder, so the clock plays no
 * part.
 */
#include "profile/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "profile/log_files.h"
#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

#ifdef _WIN32
// Must match the line end the log writes on this platform.
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

// Builds a std::tm from calendar values: tm_year counts from 1900 and tm_mon from 0, and every
// other field stays zero.
std::tm at(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

TEST(LogTest, LineFormAndDailyFile) {
  struct Case { const char* name; std::tm when; std::string msg, file, bytes; };
  // Only the first line of a message gets the stamp; on Windows a bare LF becomes CR LF while an
  // existing CR LF gets no second CR.
  const Case cases[] = {
      {"plain", at(2024, 3, 9, 9, 5, 7), "Tracker gestartet", "tracker-2024-03-09.log",
       "2024-03-09 09:05:07  Tracker gestartet" + EOL},
      {"all fields zero-padded, 24-hour clock", at(2025, 1, 2, 23, 4, 5), "x",
       "tracker-2025-01-02.log", "2025-01-02 23:04:05  x" + EOL},
      {"umlauts and dash stay UTF-8", at(2024, 12, 31, 0, 0, 0),
       "beendet: M\xC3\xBCller \xE2\x80\x94 5 min", "tracker-2024-12-31.log",
       "2024-12-31 00:00:00  beendet: M\xC3\xBCller \xE2\x80\x94 5 min" + EOL},
      {"further lines carry no stamp, one line-end style", at(2024, 3, 9, 9, 5, 7),
       "Fehler:\nzweite Zeile", "tracker-2024-03-09.log",
       "2024-03-09 09:05:07  Fehler:" + EOL + "zweite Zeile" + EOL},
#ifdef _WIN32
      {"CR LF inside a message is not doubled", at(2024, 3, 9, 9, 5, 7), "a\r\nb",
       "tracker-2024-03-09.log", "2024-03-09 09:05:07  a\r\nb\r\n"},
#endif
      {"bytes that are not UTF-8 become U+FFFD", at(2024, 3, 9, 9, 5, 7), "a\xFF" "b",
       "tracker-2024-03-09.log", "2024-03-09 09:05:07  a\xEF\xBF\xBD" "b" + EOL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path dir = temp.path() / "logs";
    // The "logs" subfolder does not exist yet, so the write also has to create it.
    write_log_line(dir, c.when, c.msg);
    EXPECT_EQ(read_bytes(dir / c.file), c.bytes);
  }
}

TEST(LogTest, LinesAreAppendedToTheDaysFile) {
  TempDir temp;
  // The file is chosen by the date in the given time, not by the real clock: 23:59:59 on 9 March
  // and midnight on 10 March land in two files.
  write_log_line(temp.path(), at(2024, 3, 9, 23, 59, 59), "eins");
  write_log_line(temp.path(), at(2024, 3, 9, 23, 59, 59), "zwei");
  write_log_line(temp.path(), at(2024, 3, 10, 0, 0, 0), "drei");
  EXPECT_EQ(read_bytes(temp.path() / "tracker-2024-03-09.log"),
            "2024-03-09 23:59:59  eins" + EOL + "2024-03-09 23:59:59  zwei" + EOL);
  EXPECT_EQ(read_bytes(temp.path() / "tracker-2024-03-10.log"), "2024-03-10 00:00:00  drei" + EOL);
}

TEST(LogTest, FullFileIsSetAsideBeforeWriting) {
  struct Case { std::uintmax_t size; bool set_aside; };
  // A file of exactly LOG_MAX_BYTES is appended to; one byte more is renamed to ".full" first,
  // replacing the existing overflow file, and the new line starts a fresh daily file.
  const Case cases[] = {{LOG_MAX_BYTES, false}, {LOG_MAX_BYTES + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir temp;
    const fs::path daily = temp.path() / "tracker-2024-03-09.log";
    const fs::path full = temp.path() / "tracker-2024-03-09.log.full";
    const std::string old_lines(c.size, 'x');
    write_bytes(daily, old_lines);
    write_bytes(full, "ältere Zeilen\n");
    write_log_line(temp.path(), at(2024, 3, 9, 12, 0, 0), "neu");
    const std::string line = "2024-03-09 12:00:00  neu" + EOL;
    if (c.set_aside) {
      EXPECT_EQ(read_bytes(daily), line);
      EXPECT_EQ(read_bytes(full), old_lines);  // the older overflow file is replaced
    } else {
      EXPECT_EQ(fs::file_size(daily), c.size + line.size());
      EXPECT_EQ(read_bytes(full), "ältere Zeilen\n");
    }
  }
}

TEST(LogTest, UnwritableFolderIsSwallowed) {
  TempDir temp;
  // A file named "logs" makes folder creation and the append fail; both calls must end in a
  // swallowed error.
  write_bytes(temp.path() / "logs", "a file, not a folder");
  EXPECT_NO_THROW(write_log_line(temp.path() / "logs", at(2024, 3, 9, 9, 5, 7), "x"));
  EXPECT_NO_THROW(write_log_line(temp.path() / "logs" / "deeper", at(2024, 3, 9, 9, 5, 7), "x"));
}

TEST(LogTest, ThreadsLoggingAtOnceGetWholeLines) {
  // Six threads of 200 lines, each with its own filler length 100 + 37 * t, add up to roughly a
  // quarter of a megabyte, well under LOG_MAX_BYTES, so every line stays in one file.
  constexpr int THREADS = 6, LINES = 200;
  TempDir temp;
  const std::tm when = at(2024, 3, 9, 9, 5, 7);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      const std::string filler(100 + t * 37, static_cast<char>('a' + t));
      char head[16];
      std::snprintf(head, sizeof head, "T%d ", t);
      for (int i = 0; i < LINES; ++i) {
        std::string msg = head;
        msg += filler;
        msg += " #";
        msg += std::to_string(i);
        write_log_line(temp.path(), when, msg);
      }
    });
  for (auto& t : threads) t.join();

  const std::vector<std::string> lines = split_lines(read_bytes(temp.path() / daily_file_name(when)));
  ASSERT_EQ(lines.size(), size_t{THREADS * LINES});
  const std::regex whole(R"(2024-03-09 09:05:07  T(\d) ([a-z]+) #(\d+))");
  std::vector<int> next(THREADS, 0);
  for (const std::string& line : lines) {
    std::smatch m;
    // A match of the whole line, with the filler length checked below, shows that no other
    // thread's bytes got into it.
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 60);
    const int t = std::stoi(m[1]);
    EXPECT_EQ(m[2].length(), 100 + t * 37);
    EXPECT_EQ(std::stoi(m[3]), next[t]++);  // each thread's lines in its own order
  }
}

TEST(LogTest, ThreadsMeetingAFullFileSetItAsideOnce) {
  constexpr int THREADS = 6, LINES = 50;
  TempDir temp;
  const std::tm when = at(2024, 3, 9, 9, 5, 7);
  const fs::path daily = temp.path() / daily_file_name(when);
  // One byte over the limit, so the first writer to take the lock renames the file; the later size
  // tests see the small fresh file and only append.
  const std::string old_lines(LOG_MAX_BYTES + 1, 'x');
  write_bytes(daily, old_lines);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < LINES; ++i) write_log_line(temp.path(), when, "neu");
    });
  for (auto& t : threads) t.join();
  // A second rename would put the few new lines over the set-aside ones.
  EXPECT_EQ(read_bytes(fs::path(daily) += ".full"), old_lines);
  // Every one of the 300 new lines is in the fresh daily file.
  EXPECT_EQ(split_lines(read_bytes(daily)).size(), size_t{THREADS * LINES});
}

TEST(LogTest, PublicLogWritesTodaysFileAndRecreatesTheFolder) {
  testing::ScopedProfile scoped;
  log("erste Zeile");
  fs::remove_all(profile().log_dir);  // deleted while the program runs
  // write_log_line creates the folder again before appending.
  log("zweite Zeile");
  const fs::path today = _log_file();
  EXPECT_EQ(today.parent_path(), profile().log_dir);
  EXPECT_TRUE(std::regex_match(today.filename().string(), std::regex(R"(tracker-\d{4}-\d{2}-\d{2}\.log)")));
  const std::string bytes = read_bytes(today);
  // The whole content must be one line, so the first line left with the deleted folder; "\r?"
  // accepts either platform's line end.
  EXPECT_TRUE(std::regex_match(bytes, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  zweite Zeile\r?\n)")))
      << bytes;
}

}  // namespace
}  // namespace taldrin
