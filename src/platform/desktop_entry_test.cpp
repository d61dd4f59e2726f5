/*
 * Table tests for the Desktop Entry helpers: Exec quoting with shell characters, percent signs,
 * line breaks and UTF-8 bytes; reading values from the [Desktop Entry] group only; and setting
 * Hidden, where every result is also read back.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
  struct Case {
    const char* argument;
    const char* written;
  };
  const Case cases[] = {
      {"/home/deck/Applications/taldrin-tracker", "\"/home/deck/Applications/taldrin-tracker\""},
      {"/home/deck/Meine Spiele/taldrin-tracker", "\"/home/deck/Meine Spiele/taldrin-tracker\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/100%/t", "\"/opt/100%%/t\""},
      {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
      {"/home/d\xC3\xBC/t", "\"/home/d\xC3\xBC/t\""},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_argument(c.argument), c.written) << c.argument;
}

TEST(DesktopEntry, ValuesAreReadFromTheMainGroupOnly) {
  // The comment line before the header and X-Mine in the action group must both stay invisible;
  // Exec shows \s becoming a space and a doubled backslash becoming one.
  const std::string text =
      "# comment=ignored\n[Desktop Entry]\nName=Taldrin\nHidden = true\nExec=a\\sb\\\\c\n"
      "[Desktop Action x]\nX-Mine=other\n";
  EXPECT_EQ(desktop_entry_value(text, "Hidden"), "true");
  EXPECT_EQ(desktop_entry_value(text, "Exec"), "a b\\c");
  EXPECT_EQ(desktop_entry_value(text, "X-Mine"), std::nullopt);
  EXPECT_EQ(desktop_entry_value(text, "comment"), std::nullopt);
  // A key with no group header above it is not found.
  EXPECT_EQ(desktop_entry_value("Hidden=true\n", "Hidden"), std::nullopt);
}

TEST(DesktopEntry, SettingAValueKeepsEverythingElse) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The cases cover inserting after the header, replacing in place, dropping a later duplicate,
  // keeping CRLF lines and other groups, and adding a missing group.
  const Case cases[] = {
      {"[Desktop Entry]\nName=X\nExec=x\n", "[Desktop Entry]\nHidden=true\nName=X\nExec=x\n"},
      {"[Desktop Entry]\nName=X\nHidden=false\n", "[Desktop Entry]\nName=X\nHidden=true\n"},
      {"[Desktop Entry]\nHidden=false\nName=X\nHidden=false\n", "[Desktop Entry]\nHidden=true\nName=X\n"},
      {"# mine\n[Desktop Entry]\r\nName=X\r\n[Other]\nHidden=false\n",
       "# mine\n[Desktop Entry]\r\nHidden=true\nName=X\r\n[Other]\nHidden=false\n"},
      {"Name=X\n", "[Desktop Entry]\nHidden=true\nName=X\n"},
      {"", "[Desktop Entry]\nHidden=true\n"},
  };
  for (const Case& c : cases) {
    const std::string set = with_desktop_entry_value(c.text, "Hidden", "true");
    EXPECT_EQ(set, c.expected) << c.text;
    // Reading back proves that the written line is the one a reader finds first.
    EXPECT_EQ(desktop_entry_value(set, "Hidden"), "true") << c.text;
  }
}

}  // namespace
}  // namespace taldrin
