#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "base/text.hpp"
#include "support/temp_dir.hpp"
#include "terminal/session_kind.hpp"
#include "terminal/shell_command.hpp"

namespace tessaryn::terminal {
namespace {

TEST(ShellChoice, RequestedShellThenShellVariableThenLoginShellThenSh) {
  testing::TempDir dir;
  auto fish = dir.write("bin/fish", "");
  std::filesystem::permissions(fish, std::filesystem::perms(0755));
  auto unrunnable = dir.write("bin/zsh", "");  // installed without the execute permission
  std::filesystem::permissions(unrunnable, std::filesystem::perms(0644));
  const std::string login = fish.string();
  struct Case {
    std::optional<std::string> requested;
    std::optional<std::string> shell_var;
    std::optional<std::string> login;  // the password database's entry
    std::string chosen;
  };
  const Case cases[] = {
      {" \t/bin/dash\u00a0", "/bin/bash", login, "/bin/dash"},  // any Unicode white space goes
      {"   ", "/usr/bin/bash", login, "/usr/bin/bash"},
      {"   ", std::nullopt, login, login},
      {std::nullopt, "", login, login},  // an empty SHELL counts as none
      {std::nullopt, std::nullopt, std::nullopt, "/bin/sh"},
      {std::nullopt, "", "", "/bin/sh"},
      // A login shell that cannot run here gives way to /bin/sh.
      {std::nullopt, std::nullopt, (dir / "bin/missing-zsh").string(), "/bin/sh"},
      {std::nullopt, std::nullopt, unrunnable.string(), "/bin/sh"},
      {std::nullopt, std::nullopt, (dir / "bin").string(), "/bin/sh"},  // a directory
      {std::nullopt, std::nullopt, "fish", "/bin/sh"},                  // not a path
  };
  for (const auto& c : cases) {
    process::Environment env;
    if (c.shell_var) env["SHELL"] = *c.shell_var;
    EXPECT_EQ(choose_shell(c.requested, env, c.login), c.chosen)
        << c.requested.value_or("<none>") << " / " << c.login.value_or("<none>");
  }
  // The login shell is the one of this user's account.
  struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(account_login_shell().value_or(""), pw->pw_shell);
}

TEST(ShellChoice, ArgumentsByTheFirstShellNameContained) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(shell_arguments("/bin/zsh"), (Args{"-i"}));
  EXPECT_EQ(shell_arguments("/opt/bash-5"), (Args{"--login", "-i"}));
  EXPECT_EQ(shell_arguments("fish"), (Args{"--interactive"}));
  EXPECT_EQ(shell_arguments("/opt/zsh-with-bash"), (Args{"-i"}));
  EXPECT_EQ(shell_arguments("/bin/sh"), Args{});
}

TEST(ShellChoice, PathsMustBeRegularFilesAndNamesAreFoundOnPath) {
  testing::TempDir dir;
  auto fish = dir.write("bin/fish", "");
  process::Environment env{{"PATH", "/nonexistent:" + (dir / "bin").string()}};
  EXPECT_EQ(locate_shell("fish", env), fish.string());
  EXPECT_EQ(locate_shell(fish.string(), env), fish.string());
  EXPECT_EQ(locate_shell(dir.path().string(), env), std::nullopt);  // a directory
  EXPECT_EQ(locate_shell("bin", env), std::nullopt);
  EXPECT_EQ(locate_shell("", env), std::nullopt);
  EXPECT_EQ(locate_shell("fish", {}), std::nullopt);  // no PATH finds nothing
}

TEST(ShellChoice, TerminalVariablesGiveWayToTheSessionEnvironment) {
  auto p = shell_program("fish", "/usr/bin/fish", {{"TERM", "vt100"}, {"HOME", "/home/u"}, {"A", "1"}},
                         {{"TERM", "dumb"}, {"KUBECONFIG", "/k"}});
  EXPECT_EQ(p.path, "/usr/bin/fish");
  EXPECT_EQ(p.argv, (std::vector<std::string>{"fish", "--interactive"}));
  EXPECT_EQ(p.cwd, "/home/u");
  auto has = [&](const std::string& kv) { return std::find(p.env.begin(), p.env.end(), kv) != p.env.end(); };
  for (const char* kv : {"TERM=dumb", "TERM_PROGRAM=Tessaryn", "TERM_PROGRAM_VERSION=1.21.6", "COLORTERM=truecolor",
                         "KUBECONFIG=/k", "A=1"})
    EXPECT_TRUE(has(kv)) << kv;
  EXPECT_FALSE(has("TERM=xterm-256color"));
}

TEST(SessionKindJson, ParsesLocalAndClusterOnly) {
  auto parse = [](const char* text) { return parse_session_kind(json::parse(text)); };
  EXPECT_EQ(parse(R"("Local")"), SessionKind{});
  EXPECT_EQ(parse(R"({"Cluster":{"context":"prod"}})"), SessionKind{"prod"});
  EXPECT_EQ(write_json(session_kind_json(SessionKind{"prod"})), R"({"Cluster":{"context":"prod"}})");
  for (const char* bad : {R"("Remote")", R"({"Cluster":{}})", R"({"Cluster":{"context":1}})", R"({"Pod":{"context":"a"}})",
                          R"({"Cluster":{"context":"a"},"Local":null})", "3"})
    EXPECT_THROW(parse(bad), std::invalid_argument) << bad;
}

TEST(Utf8IncompleteTail, CountsOnlyTheStartOfAValidCharacter) {
  struct Case {
    std::string bytes;
    size_t tail;
  };
  const Case cases[] = {
      {"", 0},           {"abc", 0},         {"a\xE2", 1},         {"a\xE2\x82", 2},  {"\xE2\x82\xAC", 0},
      {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0}, {"\xFF", 0},  {"\xE0\x80", 0},  // E0 80 starts nothing valid
      {"\x82\xAC", 0},   {"\xF4\x90", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_incomplete_tail(c.bytes), c.tail) << json::serialize(json::string(utf8_lossy(c.bytes)));
}

}  // namespace
}  // namespace tessaryn::terminal
