/*
 * Checks quote_windows_argument against a table of arguments and their expected quoted forms
 * (empty, spaced, tabbed, quoted, backslash-ended, URL and UTF-8 arguments), and checks that
 * windows_command_line quotes the program path and joins the arguments with spaces.
 */
#include "platform/command_line_quote.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

struct QuoteCase {
  const char* arg;
  const char* quoted;
};

TEST(CommandLineQuote, FollowsTheRuntimeSplittingRules) {
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"back\\\"quote", "\"back\\\\\\\"quote\""},
      {"no\\space\\", "no\\space\\"},
      {"--app=http://127.0.0.1:8765/?a=1&b=2", "--app=http://127.0.0.1:8765/?a=1&b=2"},
      {"Grüße", "Grüße"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLineQuote, QuotesTheProgramAndJoinsArguments) {
  EXPECT_EQ(windows_command_line("C:\\Program Files\\x.exe", {"/T", "", "a b"}),
            "\"C:\\Program Files\\x.exe\" /T \"\" \"a b\"");
}

}  // namespace
}  // namespace taldrin
