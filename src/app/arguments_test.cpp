/*
 * Checks Arguments against tables of literal argument lists: each case builds an Arguments, then
 * compares has() and value(), or the start-line text, with the expected result. The start-line
 * test builds its expected build kind from FROZEN, so it holds in both release and development
 * builds.
 */
#include "app/arguments.h"
#include "common/version.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

using List = std::vector<std::string>;

TEST(ArgumentsTest, PresenceAndValues) {
  struct Case {
    List argv;
    std::string option;
    bool present;
    std::optional<std::string> value;
  };
  // value() returns whatever follows the first occurrence, even another option. So {"prog",
  // "--server", "--server"} yields "--server", while "--server" standing last yields no value but
  // still counts as present.
  const Case cases[] = {
      {{"prog"}, "--daemon", false, std::nullopt},
      {{"prog", "--daemon"}, "--daemon", true, std::nullopt},
      // A flag is found wherever it stands, also as another option's value.
      {{"prog", "--user", "--daemon"}, "--daemon", true, std::nullopt},
      {{"prog", "--user", "--daemon"}, "--user", true, "--daemon"},
      // The first occurrence gives the value.
      {{"prog", "--server", "a", "--server", "b"}, "--server", true, "a"},
      // Standing last: present, but without a value.
      {{"prog", "--daemon", "--server"}, "--server", true, std::nullopt},
      {{"prog", "--server", "--server"}, "--server", true, "--server"},
      // Exact match only.
      {{"prog", "--daemon=1", "--DAEMON"}, "--daemon", false, std::nullopt},
      {{"--daemon"}, "--daemon", true, std::nullopt},  // the program's path counts too
  };
  for (const auto& c : cases) {
    Arguments args(c.argv);
    EXPECT_EQ(args.has(c.option), c.present) << c.option;
    EXPECT_EQ(args.value(c.option), c.value) << c.option;
  }
}

TEST(ArgumentsTest, StartLineArgumentsMaskPasswords) {
  struct Case {
    List argv;
    std::string shown;
  };
  // Masking looks only at the argument just before each one. In {"--password", "--password", "x"},
  // the second "--password" follows one, and "x" follows the second, so both print as "***". "a b"
  // is a single argument and becomes a single "***".
  const Case cases[] = {
      {{"prog"}, "keine"},
      {{"prog", "--daemon"}, "--daemon"},
      {{"prog", "--user", "anna", "--password", "geheim"}, "--user anna --password ***"},
      {{"prog", "--password"}, "--password"},
      {{"prog", "--password", "--password", "x"}, "--password *** ***"},
      {{"prog", "--password", "a b", "--silent"}, "--password *** --silent"},
      {{"prog", "M\xC3\xBCller"}, "M\xC3\xBCller"},
  };
  for (const auto& c : cases) EXPECT_EQ(start_line_arguments(Arguments(c.argv)), c.shown);
}

TEST(ArgumentsTest, StartLineNamesVersionAndBuild) {
  EXPECT_EQ(start_line(Arguments({"prog", "--daemon"})),
            std::string("\xE2\x80\x94 Start \xE2\x80\x94 Tracker 1.9.0, frozen=") +
                (FROZEN ? "True" : "False") + ", Argumente: --daemon");
}

}  // namespace
}  // namespace taldrin
