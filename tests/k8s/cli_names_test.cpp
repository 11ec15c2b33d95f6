/*
 * Checks the two name grammars, the DNS-1123 subdomain and the DNS-1035 label, first through the
 * predicates over one table of values and then through the functions that throw. The predicates
 * answer with a bool, while the require functions turn a refusal into a CommandFailure with code
 * 400 and the field and value quoted in its message.
 */
#include "k8s/cli_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "command/command_error.hpp"

namespace tessaryn {
namespace {

struct NameCase {
  std::string value;
  bool subdomain;
  bool label;
};

TEST(CliNames, AcceptsTheGrammarAndNothingOptionLike) {
  // The long rows sit on both sides of each limit: 63 letters pass both checks and 64 only the
  // subdomain one. There the total length counts, not that of one part, so 253 letters without a
  // dot pass and 254 fail.
  const NameCase cases[] = {
      {"web", true, true},
      {"ip-10-0-1-17.eu-west-1.compute.internal", true, false},
      {"node-1", true, true},
      {"1node", true, false},  // a label starts with a letter
      {"deployment", true, true},
      {"a", true, true},
      {std::string(63, 'a'), true, true},
      {std::string(64, 'a'), true, false},
      {std::string(253, 'a'), true, false},
      {std::string(254, 'a'), false, false},
      {"", false, false},
      {"-n", false, false},
      {"--server=https://127.0.0.1:1", false, false},
      {"--server=https:", false, false},
      {"//elsewhere", false, false},
      {"web-", false, false},
      {"a..b", false, false},
      {".web", false, false},
      {"web.", false, false},
      {"Web", false, false},
      {"a_b", false, false},
      {"a/b", false, false},
      {"a b", false, false},
      {"caf\xc3\xa9", false, false},
      {std::string("a\0b", 3), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dns1123_subdomain(c.value), c.subdomain) << c.value;
    EXPECT_EQ(is_dns1035_label(c.value), c.label) << c.value;
  }
}

TEST(CliNames, RefusalNamesTheFieldAndValue) {
  try {
    require_dns1123_subdomain("node name", "--server=https://127.0.0.1:1");
    // Reached only if nothing was thrown; FAIL() also leaves the test, so the later checks are
    // skipped.
    FAIL() << "accepted";
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error, (CommandError{400, "Invalid node name '--server=https://127.0.0.1:1'", false}));
  }
  try {
    require_dns1035_label("kind", "--server=https:");
    FAIL() << "accepted";
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error, (CommandError{400, "Invalid kind '--server=https:'", false}));
  }
  EXPECT_NO_THROW(require_dns1123_subdomain("name", "web.v2"));
  EXPECT_NO_THROW(require_dns1035_label("kind", "statefulset"));
}

}  // namespace
}  // namespace tessaryn
