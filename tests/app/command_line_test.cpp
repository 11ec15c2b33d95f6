/*
 * Runs read_command_line over a table of argument lists, program name first, and compares the
 * action and the error text of each row. A row passes when both match.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

using Action = CommandLine::Action;

// Position matters for help but not for version: "--serve --help --bogus" gives Help although an
// unknown option follows, while "--version -x" is Refused because of the -x. --port may stand
// before --serve, but without --serve it is refused.
TEST(CommandLine, ReadsWhatTheArgumentsAskFor) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string error;
  } cases[] = {
      {{"tessaryn"}, Action::Run, ""},
      // The desktop file's launches, a second launch and a link.
      {{"tessaryn", "--new-window"}, Action::Run, ""},
      {{"tessaryn", "tessaryn://new_window/explore/prod/_/v1/Pod"}, Action::Run, ""},
      {{"tessaryn", "TESSARYN://new_window/"}, Action::Run, ""},
      {{"tessaryn", ""}, Action::Run, ""},
      {{"tessaryn", "--serve", "--port", "8080"}, Action::Run, ""},
      {{"tessaryn", "--port", "0", "--serve", "--test-controls"}, Action::Run, ""},
      {{"tessaryn", "--help"}, Action::Help, ""},
      {{"tessaryn", "-h"}, Action::Help, ""},
      {{"tessaryn", "--serve", "--help", "--bogus"}, Action::Help, ""},
      {{"tessaryn", "--version"}, Action::Version, ""},
      {{"tessaryn", "--bogus"}, Action::Refused, "unknown option --bogus"},
      {{"tessaryn", "--version", "-x"}, Action::Refused, "unknown option -x"},
      {{"tessaryn", "--port", "8080"}, Action::Refused, "--port is an option of --serve"},
      {{"tessaryn", "pods"}, Action::Refused, "pods is not a tessaryn:// link"},
      {{"tessaryn", "https://example.com/"}, Action::Refused, "https://example.com/ is not a tessaryn:// link"},
  };
  // The error is compared for accepted rows too, so it has to be empty unless the action is
  // Refused. The printed arguments tell which row failed.
  for (const auto& c : cases) {
    auto line = read_command_line(c.args);
    EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.error, c.error) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace tessaryn
