// drain_node, rollout_undo and argo_rollout_promote with a recording stand-in
// for kubectl: the command lines, the environment, refusals and outcomes.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "base/cancellation.hpp"
#include "k8s/child_kubeconfig.hpp"
#include "state/app_state.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs the commands through the app's invoke path with a shell script in place of kubectl. The
// script leaves its traces in the temporary directory, and the helpers read them back, so they
// make sense after a run has begun.
class KubectlCommands : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    app->state = make_state("", "", "");
    // Each run records its pid, arguments (one a line) and KUBECONFIG; a drain
    // waits while the file "hold" exists.
    std::string d = dir.path().string();
    // The file names carry the shell's pid, which keeps overlapping runs apart. A held drain uses
    // exec, so sleep takes over that same pid and a signal sent to the recorded number reaches the
    // process the app is waiting for.
    write_script(dir, "bin/kubectl",
                 "echo $$ >> " + d + "/pids\nprintf '%s\\n' \"$@\" > " + d + "/args.$$\nprintf '%s' \"$KUBECONFIG\" > " +
                     d + "/kubeconfig.$$\n[ \"$1\" = drain ] && [ -e " + d + "/hold ] && exec /bin/sleep 30\nexit 0");
    // PATH holds nothing but the script's directory, so a kubectl installed on the machine cannot
    // be picked up. The script therefore calls sleep by its full path and otherwise uses shell
    // builtins.
    env.set("PATH", (dir / "bin").string());
  }

  Answer drain(json::object extra = {}) { return call(app, "drain_node", drain_args(std::move(extra))); }
  json::object drain_args(json::object extra) {
    json::object a{{"id", "op"}, {"context", "prod"}, {"name", "node-1"},
                   {"deleteEmptyDir", false}, {"disableEviction", false}, {"force", false}};
    // Members given by the test replace the defaults of the same name: {"force", true} changes
    // that flag and leaves the other five members alone.
    for (auto& kv : extra) a[kv.key()] = kv.value();
    return a;
  }
  // Returns without waiting for an answer, unlike drain(), so a test can act while the child runs.
  // The recorder receives the answer later.
  std::shared_ptr<Recorder> start_drain() {
    auto rec = std::make_shared<Recorder>();
    handle_invoke(&trace_ipc_command, Invoke{"drain_node", drain_args({}), "main", Resolver("drain_node", rec), app, {}});
    return rec;
  }

  // In order of start; empty while no run has written the file.
  std::vector<pid_t> pids() {
    std::vector<pid_t> out;
    std::ifstream in(dir / "pids");
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  }
  // Waits (up to 20 s) until n runs have started and the last is registered.
  bool runs_started(std::size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // Both conditions are needed: the pid is written by the child and the registration is made
      // by the app, and either can come first.
      if (pids().size() >= n && !app->state->cancellable_operations.lock("x")->empty()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // Needs at least one recorded run, as back() on an empty list is undefined.
  std::string args_of_last() { return read_text(dir / ("args." + std::to_string(pids().back()))); }
  std::string kubeconfig_of_last() { return read_text(dir / ("kubeconfig." + std::to_string(pids().back()))); }

  static void expect_rejected(const Answer& a, unsigned code, const std::string& message) {
    // ASSERT leaves this helper only, which is enough to avoid reading error members from a
    // resolved value; the calling test goes on.
    ASSERT_FALSE(a.resolved) << json::serialize(a.value);
    EXPECT_EQ(a.value.at("code").to_number<unsigned>(), code);
    EXPECT_EQ(a.value.at("message").as_string(), message);
    EXPECT_EQ(a.value.at("log"), false);
  }
};

TEST_F(KubectlCommands, DrainCommandLines) {
  auto plain = drain();
  EXPECT_EQ(plain.value, "completed");
  EXPECT_EQ(args_of_last(), "drain\nnode-1\n--ignore-daemonsets\n--context\nprod\n");
  EXPECT_EQ(kubeconfig_of_last(), empty_kubeconfig_path());  // an unresolved context
  // With all options set, the flags must follow a fixed order and stand before --context.
  auto all = drain({{"deleteEmptyDir", true}, {"disableEviction", true}, {"force", true}});
  EXPECT_EQ(all.value, "completed");
  EXPECT_EQ(args_of_last(),
            "drain\nnode-1\n--ignore-daemonsets\n--force\n--delete-emptydir-data\n--disable-eviction\n--context\nprod\n");
  // A finished drain must take its id out of the map of cancellable operations.
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

TEST_F(KubectlCommands, KubeconfigIsTheContextsFiles) {
  auto file = dir.write("config", "clusters: [{name: c, cluster: {server: 'https://127.0.0.1:1'}}]\n"
                                  "contexts: [{name: prod, context: {cluster: c}}]\n");
  // Replaces the empty state of SetUp with one that knows the context, so kubectl gets that
  // context's file instead of the empty kubeconfig.
  app->state = state_with_kubeconfig(file);
  EXPECT_EQ(drain().value, "completed");
  EXPECT_EQ(kubeconfig_of_last(), file.string());
}

TEST_F(KubectlCommands, DrainOutcomesOfTheExit) {
  // What kubectl wrote to stderr becomes the message unchanged, with its line end, and the "half"
  // from stdout is left out. The code member is 0 although the exit status is 1.
  write_script(dir, "bin/kubectl", "printf 'half\\n'; printf 'error: node gone\\n' >&2; exit 1");
  expect_rejected(drain(), 0, "error: node gone\n");
  // With nothing on stderr the message is composed from the exit status instead.
  write_script(dir, "bin/kubectl", "exit 3");
  expect_rejected(drain(), 0, "kubectl drain exited with code 3");
}

TEST_F(KubectlCommands, DrainKilledFromOutsideReportsCodeZero) {
  // Creating the empty file is enough: the script tests for its existence and then sleeps.
  std::ofstream(dir / "hold");
  auto rec = start_drain();
  ASSERT_TRUE(runs_started(1));
  ::kill(pids()[0], SIGKILL);
  // A process ended by a signal has no exit status, and the message reports 0 in its place. It
  // must count as a failure, not as completed or cancelled.
  expect_rejected(rec->wait(), 0, "kubectl drain exited with code 0");
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

// A second drain under a running one's id takes the registration over; a
// cancel then stops the second only, and the first's end leaves the map empty.
TEST_F(KubectlCommands, SecondDrainUnderTheSameIdReplacesTheFirst) {
  std::ofstream(dir / "hold");
  auto first = start_drain();
  ASSERT_TRUE(runs_started(1));
  // Kept to tell the two registrations apart, since both use the id "op" and the map holds one
  // entry for it.
  CancellationToken first_token = app->state->cancellable_operations.lock("x")->at("op");
  auto second = start_drain();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The lock is held just for the length of one check. Keeping it across the loop would block the
  // second drain from registering.
  auto taken_over = [&] {
    auto ops = app->state->cancellable_operations.lock("x");
    return ops->count("op") && !ops->at("op").same_as(first_token);
  };
  while (!taken_over() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Cancelling before the takeover would hit the first drain, so the test must not go on without
  // it.
  ASSERT_TRUE(taken_over());
  EXPECT_TRUE(call(app, "cancel_operation", json::object{{"id", "op"}}).resolved);
  auto s = second->wait();
  EXPECT_EQ(s.value, "cancelled");
  EXPECT_EQ(first->count(), 0);  // still running
  // Signal 0 delivers nothing and merely asks whether the process exists.
  EXPECT_EQ(::kill(pids()[0], 0), 0);
  ::kill(pids()[0], SIGKILL);
  expect_rejected(first->wait(), 0, "kubectl drain exited with code 0");
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

TEST_F(KubectlCommands, RolloutCommandLines) {
  // The kind is lowercased for the resource word, revision 0 is passed on as a number rather than
  // dropped, and apiVersion does not reach the command line.
  auto undo = call(app, "rollout_undo", json::object{{"context", "prod"}, {"kind", "StatefulSet"}, {"name", "db"},
                                                     {"namespace", "shop"}, {"revision", 0}, {"apiVersion", "apps/v1"}});
  EXPECT_TRUE(undo.resolved) << json::serialize(undo.value);
  EXPECT_EQ(args_of_last(), "rollout\nundo\n-n\nshop\nstatefulset/db\n--to-revision\n0\n--context\nprod\n");
  auto promote = call(app, "argo_rollout_promote", json::object{{"context", "prod"}, {"namespace", "shop"}, {"name", "canary"}});
  EXPECT_TRUE(promote.resolved);
  EXPECT_EQ(promote.value, nullptr);
  EXPECT_EQ(args_of_last(), "argo\nrollouts\n-n\nshop\npromote\ncanary\n--context\nprod\n");
}

// Positional words that kubectl would read as options, and revisions out of
// range, are refused before anything runs.
TEST_F(KubectlCommands, RefusedArgumentsRunNothing) {
  expect_rejected(drain({{"name", "--server=https://127.0.0.1:1"}}), 400,
                  "Invalid node name '--server=https://127.0.0.1:1'");
  json::object undo{{"context", "prod"}, {"kind", "Deployment"}, {"name", "web"}, {"namespace", "shop"}, {"revision", 1}};
  // Changes one member of an otherwise valid request, so a refusal can be put down to that member.
  auto with = [&](const char* key, json::value v) {
    json::object a = undo;
    a[key] = std::move(v);
    return call(app, "rollout_undo", a);
  };
  expect_rejected(with("kind", "--server=https:"), 400, "Invalid kind '--server=https:'");
  expect_rejected(with("name", "//elsewhere"), 400, "Invalid name '//elsewhere'");
  expect_rejected(call(app, "argo_rollout_promote", json::object{{"context", "prod"}, {"namespace", "shop"}, {"name", "-h"}}),
                  400, "Invalid name '-h'");
  // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. These values fail while
  // the arguments are read, so the error names the argument rather than carrying code 400.
  for (json::value revision : {json::value(-1), json::value(2.5), json::value(std::uint64_t{4294967296})}) {
    auto a = with("revision", revision);
    EXPECT_FALSE(a.resolved) << json::serialize(revision);
    EXPECT_NE(json::serialize(a.value).find("invalid args `revision`"), std::string::npos) << json::serialize(a.value);
  }
  // The script writes its pid before anything else, so an empty list proves that kubectl was not
  // started.
  EXPECT_TRUE(pids().empty());
}

TEST_F(KubectlCommands, MissingKubectlIs9000ForAllThree) {
  // The directory does not exist, so the lookup of kubectl fails before any process is made.
  env.set("PATH", (dir / "none").string());
  const std::string missing = "Could not find 'kubectl' binary on your system PATH.";
  expect_rejected(drain(), 9000, missing);
  expect_rejected(call(app, "rollout_undo", json::object{{"context", "prod"}, {"kind", "Deployment"}, {"name", "web"},
                                                         {"namespace", "shop"}, {"revision", 1}}),
                  9000, missing);
  expect_rejected(call(app, "argo_rollout_promote", json::object{{"context", "prod"}, {"namespace", "shop"}, {"name", "c"}}),
                  9000, missing);
  // A drain that could not start must not leave its id registered either.
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

}  // namespace
}  // namespace tessaryn
