/*
 * Runs small shell scripts in place of kubectl and helm, and in one test the installed kubectl, to
 * check what a child is given and what comes back. The standard output of a successful run is its
 * result, while a failed start, a nonzero exit, a signal or a passed time limit arrives as a
 * CommandFailure. The fixture holds the scripts' directory, the environment and the state, and a
 * test changes a tool by writing its script again before the run that needs it.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "k8s/child_kubeconfig.hpp"
#include "k8s/cmd.hpp"
#include "k8s/config_location.hpp"
#include "platform/process/async_io.hpp"
#include "state/app_state.hpp"
#include "base/timings.hpp"
#include "support/descriptors.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

class CliRunner : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side from deleting each other's scripts.
  fs::path dir = fs::temp_directory_path() / ("tessaryn-cli-" + std::to_string(::getpid()));
  testing::ScopedEnvironment env;
  std::shared_ptr<TessarynState> state = make_state("", "", "");
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Prints each argument followed by a bar, then the variable, so one string shows both the
    // order of the arguments and the environment: "get pods" comes out as get|pods|KUBECONFIG=...
    tool("kubectl", "printf '%s|' \"$@\"; printf 'KUBECONFIG=%s' \"$KUBECONFIG\"");
    tool("helm", "printf 'no such release\\n' >&2; exit 1");
    // The scripts' directory comes first, so they win over installed tools; the system directories
    // stay for sleep, head, tr and touch.
    env.set("PATH", dir.string() + ":/usr/bin:/bin");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string run(CliInvocation cli) { return testing::on_runtime(run_cli(*state, std::move(cli))); }
  void tool(const std::string& name, const std::string& body) {
    // The stream is a temporary and closes at the end of this statement, so the script is
    // completely written before it is made executable and run.
    std::ofstream(dir / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / name, fs::perms::owner_all);
  }
};

TEST_F(CliRunner, ArgumentsThenTheContextOption) {
  auto out = run({"kubectl", "--context", "prod", {"rollout", "undo", "deploy/web"}});
  EXPECT_EQ(out, "rollout|undo|deploy/web|--context|prod|KUBECONFIG=" + empty_kubeconfig_path());
}

// Where no KUBECONFIG value names the context's files, the child gets a private
// empty kubeconfig, never the empty text that kubectl reads as ~/.kube/config.
TEST_F(CliRunner, WithoutUsableFilesTheChildGetsAPrivateEmptyKubeconfig) {
  // KUBECONFIG is a list separated by colons, so a path with a colon in it would be read as two
  // files and cannot be passed that way.
  std::ofstream(dir / "a:b.yaml") << "contexts: [{name: colon, context: {cluster: c}}]\n";
  state->config_locations.lock("x")->push_back(load_file_location(dir / "a:b.yaml", false));
  // The first context is in no loaded file; the second is in one, but under the path that the
  // variable cannot express.
  for (std::string context : {"unresolved", "colon"}) {
    auto out = run({"kubectl", "--context", context, {}});
    // 11 is the length of "KUBECONFIG=", and the script prints nothing after the path.
    std::string file = out.substr(out.find("KUBECONFIG=") + 11);
    EXPECT_EQ(file, empty_kubeconfig_path()) << context;
    // lstat does not follow links, so a symbolic link in place of the file or its directory would
    // fail the type checks below.
    struct stat f{}, d{};
    ASSERT_EQ(::lstat(file.c_str(), &f), 0);
    ASSERT_EQ(::lstat(fs::path(file).parent_path().c_str(), &d), 0);
    EXPECT_TRUE(S_ISREG(f.st_mode));
    EXPECT_EQ(f.st_mode & 0777, 0600u);
    EXPECT_EQ(f.st_size, 0);
    EXPECT_TRUE(S_ISDIR(d.st_mode));
    EXPECT_EQ(d.st_mode & 0777, 0700u);
  }
  // Removed behind our back: made again.
  fs::remove_all(fs::path(empty_kubeconfig_path()).parent_path());
  EXPECT_TRUE(fs::exists(empty_kubeconfig_path()));
}

// kubectl itself, with a HOME whose ~/.kube/config defines the same context:
// it reports the unknown context instead of reading that file.
TEST_F(CliRunner, KubectlNeverFallsBackToTheHomeKubeconfig) {
  // Leaves out the fixture's directory, so that the script named kubectl is not the one found.
  env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
  if (!find_in_path("kubectl")) GTEST_SKIP() << "kubectl is not installed";
  fs::create_directories(dir / "home" / ".kube");
  std::ofstream(dir / "home" / ".kube" / "config")
      << "clusters: [{name: other, cluster: {server: 'https://127.0.0.1:1'}}]\n"
         "contexts: [{name: prod, context: {cluster: other}}]\ncurrent-context: prod\n";
  env.set("HOME", (dir / "home").string());
  auto names = run({"kubectl", "--context", "prod", {"config", "get-contexts", "-o", "name"}});
  EXPECT_EQ(names, "");
  try {
    run({"kubectl", "--context", "prod", {"get", "pods", "--request-timeout=5s"}});
    FAIL();
  } catch (const CommandFailure& f) {
    // "context was not found" (the wording varies between versions), not a connection to the other cluster
    EXPECT_NE(f.error.message.find("context"), std::string::npos) << f.error.message;
    EXPECT_EQ(f.error.message.find("127.0.0.1"), std::string::npos) << f.error.message;
  }
}

TEST_F(CliRunner, FailuresCarryTheErrorStreamAndCode) {
  try {
    run({"helm", "--kube-context", "prod", {"rollback", "web"}});
    FAIL();
  } catch (const CommandFailure& f) {
    // The newline that the script printed stays in the message, before the exit code.
    EXPECT_EQ(f.error, (CommandError{0, "helm error: no such release\n (code 1)", false}));
  }
  // The shell kills itself, so there is no exit code and 0 is reported; nothing was written to the
  // error stream, which leaves two spaces in the message.
  tool("helm", "kill -KILL $$");
  try {
    run({"helm", "--kube-context", "prod", {}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error.message, "helm error:  (code 0)");
  }
  fs::permissions(dir / "kubectl", fs::perms::owner_read);
  try {
    run({"kubectl", "--context", "prod", {}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_TRUE(f.error.message.starts_with("kubectl error: Os { code: 13, kind: PermissionDenied")) << f.error.message;
  }
}

// Runs to completion leave the runtime's threads free: on a single thread, one
// run waits for a file that a second run makes. Both pipes are read while the
// child runs, so a child that fills one before writing the other still ends.
TEST_F(CliRunner, RunsShareOneThreadAndDrainBothPipes) {
  // The waiting run polls for at most 500 times 0.01 s, about 5 s, and exits with 3 if the flag
  // never appears, so a blocked thread shows as a wrong message and not as a hang. Each 300000
  // byte block is larger than the usual 64 KiB pipe buffer, and the error stream is filled first.
  tool("kubectl", "if [ \"$1\" = make ]; then touch " + (dir / "flag").string() + "; exit 0; fi\n"
                  "i=0; while [ ! -e " + (dir / "flag").string() + " ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n"
                  "[ -e " + (dir / "flag").string() + " ] || exit 3\n"
                  "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; exit 1");
  // (built outside the coroutines: g++ 12 miscompiles braced lists in a co_await)
  CliInvocation wait{"kubectl", "--context", "prod", {"wait"}}, make{"kubectl", "--context", "prod", {"make"}};
  boost::asio::io_context io;
  std::optional<CommandError> waiting;
  std::optional<std::string> making;
  // The waiting run is spawned first, so it is under way before the one that makes its flag. Both
  // coroutines refer to locals of the test, which outlive them because io.run() returns only when
  // both have ended.
  boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
    try {
      co_await run_cli(*state, wait);
    } catch (const CommandFailure& f) {
      waiting = f.error;
    }
  }, boost::asio::detached);
  boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
    making = co_await run_cli(*state, make);
  }, boost::asio::detached);
  io.run();
  ASSERT_TRUE(waiting && making);
  EXPECT_EQ(*making, "");
  EXPECT_EQ(waiting->message, "kubectl error: " + std::string(300000, 'e') + " (code 1)");
}

TEST_F(CliRunner, ARunPastTheLimitIsKilled) {
  Timings saved = timings(), t = saved;
  t.cli_run_limit = Millis(200);
  set_timings(t);
  // A shared_ptr calls its deleter even for a null pointer, so the old timings come back however
  // the test is left, also through a failed assertion.
  std::shared_ptr<void> restore(nullptr, [&](void*) { set_timings(saved); });
  // exec keeps the process id, so the number written by the shell is that of the sleep that must
  // be killed.
  tool("kubectl", "echo $$ > " + (dir / "pid").string() + "; exec sleep 30");
  try {
    run({"kubectl", "--context", "prod", {}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error, (CommandError{0, "kubectl error: did not finish within 0.2 s; stopped", false}));
  }
  pid_t pid = 0;
  std::ifstream(dir / "pid") >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. It would still succeed for a killed child that
  // nobody has waited for, so -1 shows that it was reaped as well.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
}

// kubectl and helm get their three streams, never a socket or pipe of ours.
TEST_F(CliRunner, TheChildHoldsOnlyItsStandardStreams) {
  testing::Watchdog dog("kubectl listing its descriptors");
  testing::LeakyDescriptors leaked;
  testing::descriptor_lister(dir / "kubectl", dir / "run-fds");
  run({"kubectl", "--context", "prod", {}});
  EXPECT_EQ(testing::numbers(testing::listed_descriptors(dir / "run-fds")), (std::vector<int>{0, 1, 2}));

  // The same check for spawn_cli, the second way to start a child; a file of its own keeps the
  // first listing from answering for it.
  testing::descriptor_lister(dir / "kubectl", dir / "spawn-fds");
  auto child = spawn_cli(*state, {"kubectl", "--context", "prod", {"drain", "node-1"}});
  child.wait();
  EXPECT_EQ(testing::numbers(testing::listed_descriptors(dir / "spawn-fds")), (std::vector<int>{0, 1, 2}));
}

TEST_F(CliRunner, CancellableRunsStopOnCancel) {
  tool("kubectl", "exec sleep 30");
  boost::asio::io_context io;
  auto child = spawn_cli(*state, {"kubectl", "--context", "prod", {"drain", "node-1"}});
  // The outer optional tells whether the coroutine finished, the inner one whether the child ended
  // by itself or was cancelled.
  std::optional<std::optional<ExitStatus>> result;
  boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
    result = co_await wait_cancellable(*state, "drain-1", child);
  }, boost::asio::detached);
  // Gives the coroutine time to start and register "drain-1"; at() below throws if the entry is
  // not there yet.
  io.run_for(std::chrono::milliseconds(50));
  state->cancellable_operations.lock("x")->at("drain-1").cancel();
  // Clears the stopped state that a context has after running out of work, in which run() would
  // return at once.
  io.restart();
  io.run();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);  // cancelled
  // The operation's entry must be gone once the wait is over, after a cancel too.
  EXPECT_TRUE(state->cancellable_operations.lock("x")->empty());
}

}  // namespace
}  // namespace tessaryn
