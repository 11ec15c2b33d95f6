/*
 * Writes the launcher script for a sequence of awkward context names, runs it with /bin/sh and a
 * fake kubectl first on the PATH, and compares the arguments that kubectl recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "k8s/signin/method.hpp"
#include "platform/process/process.hpp"
#include "support/temp_dir.hpp"
#include "terminal_launcher/launcher.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// The launcher script of a terminal sign-in, run by a shell: a context name is
// one argument of kubectl, whatever it holds, and never shell code.
TEST(SignInTerminal, HostileContextNamesStayOneArgument) {
  testing::TempDir dir;
  // Arguments are recorded with a NUL after each, because one of the names contains a newline.
  auto kubectl = dir.write("bin/kubectl", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_FILE\"\n");
  fs::permissions(kubectl, fs::perms::owner_all);
  fs::create_directories(dir / "home");
  for (std::string name : {"evil\"; touch F; echo \"", "$(touch F)", "`touch F`", "it's'; touch F; '", "a\ntouch F",
                           "plain-name"}) {
    auto script = write_terminal_script(sign_in_terminal_command(name), {{"KUBECONFIG", "/k"}});
    ASSERT_TRUE(script) << script.error().text;
    process::SpawnOptions opts;
    opts.argv = {"/bin/sh", *script};
    opts.env_set = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"},
                    {"HOME", (dir / "home").string()},
                    {"ARGS_FILE", (dir / "args").string()}};
    process::Output out;
    ASSERT_EQ(process::run(opts, std::chrono::seconds(10), out), nullptr);
    EXPECT_TRUE(out.status.success()) << out.err;
    EXPECT_FALSE(fs::exists(dir / "home" / "F")) << name;
    // The length is explicit because the literal holds NULs: "version" and its NUL take 8 bytes,
    // "--context" and its NUL take 10.
    EXPECT_EQ(testing::read_text(dir / "args"), std::string("version\0--context\0", 18) + name + '\0') << name;
    // The script's own directory goes too, so the rounds leave nothing behind.
    fs::remove_all(fs::path(*script).parent_path());
  }
}

}  // namespace
}  // namespace tessaryn
