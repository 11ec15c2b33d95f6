/*
 * Checks that words made of plain characters pass through unchanged and others come back in single
 * quotes, both alone and joined into a command line.
 */
#include "base/shell_quote.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

TEST(ShellQuote, QuotesEveryWordThatIsNotPlain) {
  struct Case {
    std::string word, quoted;
  } cases[] = {
      {"prod", "prod"},
      {"user@eu-west-1.example:443/a_b,c+d=e%f", "user@eu-west-1.example:443/a_b,c+d=e%f"},
      {"", "''"},
      {"two words", "'two words'"},
      {"evil\"; touch F; echo \"", "'evil\"; touch F; echo \"'"},
      {"$(touch F)", "'$(touch F)'"},
      {"`touch F`", "'`touch F`'"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"a\ntouch F", "'a\ntouch F'"},
      {"~root", "'~root'"},
      {"*", "'*'"},
  };
  // A quote inside a word closes the quoting, adds \' and reopens it; an empty word becomes '' so
  // it remains an argument.
  for (const auto& c : cases) EXPECT_EQ(shell_quote(c.word), c.quoted) << c.word;
  EXPECT_EQ(shell_command_line({"kubectl", "version", "--context", "it's"}), "kubectl version --context 'it'\\''s'");
}

}  // namespace
}  // namespace tessaryn
