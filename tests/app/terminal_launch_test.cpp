#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "k8s/shell.hpp"
#include "platform/process/process.hpp"
#include "support/descriptors.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "terminal_launcher/launcher.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

TEST(TerminalScript, ShebangsAndAssignments) {
  struct Case {
    std::string shell;
    bool have_zsh;
    std::string shebang;
  } cases[] = {{"/bin/zsh", true, "#!/usr/bin/env -S zsh -il"}, {"/opt/homebrew/bin/nu", true, "#!/usr/bin/env -S zsh -il"},
               {"/usr/local/bin/nushell", true, "#!/usr/bin/env -S zsh -il"}, {"/bin/zsh", false, "#!/bin/bash -l"},
               {"/bin/bash", true, "#!/bin/bash"}, {"fish", true, "#!/usr/bin/env fish"}, {"", true, "#!/usr/bin/env "}};
  for (const auto& c : cases) EXPECT_EQ(shebang_for(c.shell, c.have_zsh), c.shebang) << c.shell;
  EXPECT_EQ(env_assignments({{"KUBECONFIG", "/a:/b's"}}), "KUBECONFIG='/a:/b'\\''s'");
  auto text = terminal_script_text("", {{"KUBECONFIG", "/k"}});
  EXPECT_TRUE(text.ends_with("\n\ncd \"$HOME\"\nKUBECONFIG=/k exec \"$SHELL\"")) << text;
}

// The script's body runs in the user's shell, which splits an unquoted
// variable: a home folder or shell path with a space must still be one word.
TEST(TerminalScript, AHomeAndShellWithSpacesStayWhole) {
  testing::TempDir dir;
  fs::path home = dir / "my home";
  fs::path shell = dir / "my shell";
  fs::create_directories(home);
  {
    std::ofstream out(shell);
    out << "#!/bin/sh\npwd\n";
  }
  fs::permissions(shell, fs::perms::owner_all);
  auto body = terminal_script_text("", {});
  body = body.substr(body.find('\n'));  // bash reads the body, whatever the shebang
  process::SpawnOptions opts;
  opts.argv = {"/bin/bash", "-c", body};
  opts.env_set = {{"HOME", home.string()}, {"SHELL", shell.string()}};
  process::Output out;
  ASSERT_EQ(process::run(opts, std::chrono::seconds(10), out), nullptr);
  EXPECT_EQ(out.out, home.string() + "\n") << out.err;
}

class Terminals : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScopedEnvironment env;
  std::shared_ptr<testing::TestApp> app = std::make_shared<testing::TestApp>();
  void SetUp() override {
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "config");
    env.set("PATH", (dir / "bin").string());
    app->paths.config_dir = dir / "config";
  }
  void program(const std::string& json) { std::ofstream(dir / "config" / "preferences.json") << json; }
};

TEST_F(Terminals, InstalledMeansOnPath) {
  EXPECT_EQ(is_terminal_app_installed(TerminalApp::WSL).error().text, "NotSupported");
  EXPECT_FALSE(*is_terminal_app_installed(TerminalApp::Kitty));
  std::ofstream(dir / "bin" / "kitty") << "#!/bin/sh\n";
  EXPECT_TRUE(*is_terminal_app_installed(TerminalApp::Kitty));
  auto a = testing::call(app, "is_terminal_installed", json::object{{"terminal", "Konsole"}});
  EXPECT_EQ(a.value, json::value(false));
  auto iterm = testing::call(app, "is_terminal_installed", json::object{{"terminal", "ITerm2"}});
  EXPECT_EQ(iterm.value, json::value("NotSupported"));
}

TEST_F(Terminals, RoutingByPreference) {
  EXPECT_EQ(open_in_terminal(*app, "main", "kubectl version", "/k", std::nullopt, std::nullopt),
            std::optional<std::string>("Could not find any supported terminal."));
  program(R"({"terminal":{"linux":{},"program":{"External":"iTerm2"}}})");
  EXPECT_EQ(open_in_terminal(*app, "main", "", "/k", std::nullopt, std::nullopt), std::optional<std::string>("Unknown Terminal"));
  program(R"({"terminal":{"linux":{},"program":{"External":"Alacritty"}}})");
  EXPECT_EQ(open_in_terminal(*app, "main", "", "/k", std::nullopt, std::nullopt),
            std::optional<std::string>("Terminal 'Alacritty' was not found, choose a different one."));

  program(R"({"terminal":{"linux":{},"program":"InApp"}})");
  EXPECT_FALSE(open_in_terminal(*app, "main-2", "", "/k", std::nullopt, std::nullopt));
  EXPECT_FALSE(open_in_terminal(*app, "main-2", "kubectl version", "/a:/b", std::string("prod"), std::string("Sign in")));
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, "main-2");
  EXPECT_EQ(write_json(events[0].payload), R"({"command":"","kind":"Local","env":{"KUBECONFIG":"/k"}})");
  EXPECT_EQ(write_json(events[1].payload),
            R"({"command":"kubectl version","kind":{"Cluster":{"context":"prod"}},"name":"Sign in","env":{"KUBECONFIG":"/a:/b"}})");
}

TEST_F(Terminals, AutomaticStartsTheFirstInstalledApplicationOnTheScript) {
  // A stand-in kitty that runs the launcher script it is given.
  auto out = dir / "ran";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);  // reading it waits for the script to write
  std::ofstream(dir / "bin" / "kitty") << "#!/bin/sh\nexec /bin/sh \"$1\"\n";
  fs::permissions(dir / "bin" / "kitty", fs::perms::owner_all);
  std::ofstream(dir / "bin" / "konsole") << "#!/bin/sh\nexit 1\n";
  env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  auto err = open_in_terminal(*app, "main", "printenv KUBECONFIG > " + out.string(), "/x:/y", std::nullopt, std::nullopt);
  EXPECT_FALSE(err) << *err;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "/x:/y");
}

// The terminal gets only its standard streams, and once it has started the
// script nothing of the launch is left in the temporary folder.
TEST_F(Terminals, ALaunchLeavesNothingBehindOnceTheTerminalRan) {
  testing::LeakyDescriptors leaked;
  auto tmp = dir / "tmp";
  fs::create_directories(tmp);
  env.set("TMPDIR", tmp.string());
  env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  testing::descriptor_lister(dir / "bin" / "kitty", dir / "fds", "exec \"$1\"");
  auto ran = dir / "ran";
  auto err = launch_external_terminal(TerminalApp::Kitty, "printenv KUBECONFIG > " + ran.string(), "/x:/y");
  EXPECT_FALSE(err) << *err;
  EXPECT_EQ(testing::numbers(testing::listed_descriptors(dir / "fds")), (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(testing::wait_for_file(ran));
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();

  // A terminal that cannot be started leaves nothing either.
  std::ofstream(dir / "bin" / "kitty", std::ios::trunc) << "#!/bin/sh\n";
  fs::permissions(dir / "bin" / "kitty", fs::perms::owner_read);
  EXPECT_TRUE(launch_external_terminal(TerminalApp::Kitty, "true", "/x"));
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

}  // namespace
}  // namespace tessaryn
