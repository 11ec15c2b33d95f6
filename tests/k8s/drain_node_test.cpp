// drain_node with kubectl itself against the in-process fake API server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A node with a ReplicaSet pod, a DaemonSet pod, a pod of no controller and one with an emptyDir volume.
constexpr const char* kNodeFixture = R"([
  {"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}},
  {"apiVersion":"v1","kind":"Node","metadata":{"name":"node-1"},"spec":{}},
  {"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"web-1","namespace":"shop","uid":"rs-uid"},
   "spec":{"replicas":1,"selector":{"matchLabels":{"app":"web"}},"template":{"metadata":{"labels":{"app":"web"}}}}},
  {"apiVersion":"apps/v1","kind":"DaemonSet","metadata":{"name":"agent","namespace":"shop","uid":"ds-uid"},
   "spec":{"selector":{"matchLabels":{"app":"agent"}},"template":{"metadata":{"labels":{"app":"agent"}}}}},
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-1-a","namespace":"shop","labels":{"app":"web"},
   "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web-1","uid":"rs-uid","controller":true}]},
   "spec":{"nodeName":"node-1","containers":[{"name":"c","image":"i"}]}},
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":"agent-a","namespace":"shop","labels":{"app":"agent"},
   "ownerReferences":[{"apiVersion":"apps/v1","kind":"DaemonSet","name":"agent","uid":"ds-uid","controller":true}]},
   "spec":{"nodeName":"node-1","containers":[{"name":"c","image":"i"}]}},
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":"loner","namespace":"shop"},
   "spec":{"nodeName":"node-1","containers":[{"name":"c","image":"i"}]}},
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":"scratch","namespace":"shop","labels":{"app":"web"},
   "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web-1","uid":"rs-uid","controller":true}]},
   "spec":{"nodeName":"node-1","volumes":[{"name":"tmp","emptyDir":{}}],"containers":[{"name":"c","image":"i"}]}},
  {"apiVersion":"v1","kind":"Pod","metadata":{"name":"elsewhere","namespace":"shop"},
   "spec":{"nodeName":"node-2","containers":[{"name":"c","image":"i"}]}}
])";

// Runs each test once per kubectl binary, whose path is the test parameter. SetUp links that
// binary into a temporary bin directory, points the app at the fake server and loads the node
// fixture. The tests then call drain_node and judge it by its answer, by the writes in the
// server's journal and by the node's unschedulable flag. Members are destroyed in reverse order,
// so the fixture lets go of the app before the directory and the server disappear.
class DrainAgainstFake : public ::testing::TestWithParam<const char*> {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so a machine without
    // this kubectl reports a skip and not a failure.
    if (::access(GetParam(), X_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
    fake.start();
    auto file = dir.write("config", kubeconfig_yaml({{"fake", fake_cluster_body(fake)}},
                                                    {{"token", fmt::format("    token: {}\n", fake.token())}},
                                                    {{"dev", "fake", "token"}}));
    app->state = state_with_kubeconfig(file);
    fs::create_directories(dir / "bin");
    // The link is always called kubectl, whatever the binary's own file name, because a name such
    // as kubectl.1.27 would not be found by a PATH lookup for kubectl.
    fs::create_symlink(GetParam(), dir / "bin" / "kubectl");
    env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    // kubectl keeps its discovery cache under HOME. A home inside the temporary directory gives
    // each test a fresh cache and leaves the user's own alone.
    env.set("HOME", dir.path().string());
    // kubectl inherits these variables, and Go's HTTP client honours them, so a proxy set on the
    // machine could change how requests travel.
    for (const char* k : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) env.unset(k);
    fake.api().load(json::parse(kNodeFixture));
    // Cleared after the fixture is loaded, so the journal that the tests read starts empty.
    fake.api().clear_journal();
  }

  // The flags go in as force, deleteEmptyDir, disableEviction: drain(true, true, false) forces,
  // accepts the loss of emptyDir data and evicts. The id is the one under which a running drain
  // can be cancelled.
  Answer drain(bool force, bool delete_empty_dir, bool disable_eviction, const std::string& id = "drain-1") {
    return call(app, "drain_node", json::object{{"id", id}, {"context", "dev"}, {"name", "node-1"},
                                                {"deleteEmptyDir", delete_empty_dir},
                                                {"disableEviction", disable_eviction}, {"force", force}});
  }

  // method and path of each write to the pods of shop
  std::vector<std::string> pod_writes() {
    // Reads are left out because kubectl also polls the pods it waits for, and the cordon is left
    // out because its path is not below the pods of shop. The result is sorted since kubectl
    // handles pods concurrently and their order may differ between runs.
    std::vector<std::string> out;
    for (auto& e : fake.api().journal())
      if (e.method != "GET" && e.path.starts_with("/api/v1/namespaces/shop/pods/")) out.push_back(e.method + " " + e.path);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Asks through the app's own get_resource command. A refused read, a missing spec and a missing
  // or non-boolean field all give false, so a failed expectation of true can also mean that the
  // read itself failed. The pointers reach into list, which has to stay alive until the return.
  bool unschedulable() {
    const json::object* node = nullptr;
    auto list = call(app, "get_resource", json::object{{"context", "dev"}, {"apiVersion", "v1"}, {"kind", "Node"},
                                                       {"namespace", ""}, {"name", "node-1"}});
    if (list.resolved) node = &list.value.as_object();
    const json::value* spec = node ? node->if_contains("spec") : nullptr;
    const json::value* u = spec && spec->is_object() ? spec->get_object().if_contains("unschedulable") : nullptr;
    return u && u->is_bool() && u->get_bool();
  }
};

// Both permissions are needed here: force for loner, which has no controller, and deleteEmptyDir
// for scratch. Of the five pods, agent-a stays because a DaemonSet owns it and elsewhere because
// it runs on node-2, which leaves three evictions.
TEST_P(DrainAgainstFake, EvictsEveryPodButTheDaemonSetsAndCordons) {
  auto a = drain(true, true, false);
  ASSERT_TRUE(a.resolved) << json::serialize(a.value);
  EXPECT_EQ(a.value, "completed");
  EXPECT_EQ(pod_writes(), (std::vector<std::string>{"POST /api/v1/namespaces/shop/pods/loner/eviction",
                                                    "POST /api/v1/namespaces/shop/pods/scratch/eviction",
                                                    "POST /api/v1/namespaces/shop/pods/web-1-a/eviction"}));
  EXPECT_TRUE(unschedulable());
  // A finished drain must take its id out of the registry, or a later cancel would find a run that
  // is over.
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

// The same three pods go, but by a DELETE on the pod itself and not by a POST to its eviction
// subresource, the path on which disruption budgets are enforced.
TEST_P(DrainAgainstFake, DeletesWhenEvictionIsDisabled) {
  auto a = drain(true, true, true);
  ASSERT_TRUE(a.resolved) << json::serialize(a.value);
  EXPECT_EQ(pod_writes(), (std::vector<std::string>{"DELETE /api/v1/namespaces/shop/pods/loner",
                                                    "DELETE /api/v1/namespaces/shop/pods/scratch",
                                                    "DELETE /api/v1/namespaces/shop/pods/web-1-a"}));
}

// Without force, loner alone makes kubectl refuse the whole drain: web-1-a could be evicted, yet
// no pod is written to. The answer carries kubectl's text with code 0 and log false.
TEST_P(DrainAgainstFake, RefusalCarriesKubectlsErrorText) {
  auto a = drain(false, true, false);
  ASSERT_FALSE(a.resolved);
  EXPECT_EQ(a.value.at("code"), 0);
  EXPECT_EQ(a.value.at("log"), false);
  std::string message(a.value.at("message").as_string());
  EXPECT_NE(message.find("declare no controller"), std::string::npos) << message;
  EXPECT_NE(message.find("shop/loner"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("\n")) << message;  // untrimmed
  EXPECT_TRUE(pod_writes().empty());
  EXPECT_TRUE(unschedulable());  // cordoned before the pods were checked
}

// A disruption budget that allows nothing keeps kubectl retrying; a cancel
// ends the run at once and leaves the node cordoned.
TEST_P(DrainAgainstFake, CancelStopsADrainHeldByABudget) {
  // The budget wants 100% of the pods labelled app=web, which covers web-1-a and scratch, so their
  // evictions are refused with status 429. The pod loner has no such label and is not held by it.
  fake.api().load(json::parse(R"({"apiVersion":"policy/v1","kind":"PodDisruptionBudget",
      "metadata":{"name":"web","namespace":"shop"},"spec":{"minAvailable":"100%","selector":{"matchLabels":{"app":"web"}}}})"));
  auto rec = std::make_shared<Recorder>();
  // Sent with a recorder of its own, because the test has to go on and cancel while the drain is
  // still unanswered.
  handle_invoke(&trace_ipc_command,
                Invoke{"drain_node", json::object{{"id", "held"}, {"context", "dev"}, {"name", "node-1"},
                                                  {"deleteEmptyDir", true}, {"disableEviction", false}, {"force", true}},
                       "main", Resolver("drain_node", rec), app, {}});
  // Wait (bounded) for the refused eviction: kubectl is then registered and retrying.
  auto refused = [&] {
    for (auto& e : fake.api().journal())
      if (e.path.ends_with("/eviction") && e.status == 429) return true;
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!refused() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(refused());
  auto cancelled_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(call(app, "cancel_operation", json::object{{"id", "held"}}).resolved);
  auto a = rec->wait();
  // kubectl pauses for several seconds between eviction attempts, so an answer within one second
  // shows that the cancel did not wait for the next attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(1));
  // A cancelled drain counts as an answer, not as an error: the call resolves with the word
  // cancelled.
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.value, "cancelled");
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
  // The id is gone by now. Cancelling it again still resolves, with null, so a client may send a
  // cancel that comes too late.
  auto again = call(app, "cancel_operation", json::object{{"id", "held"}});
  EXPECT_TRUE(again.resolved);
  EXPECT_EQ(again.value, nullptr);
  EXPECT_TRUE(unschedulable());
}

// The name of each run comes from its index: 0 gives Current, 1 gives V1_27. The paths and this
// function must be changed together, since a third path would also be named V1_27 and gtest
// requires unique names.
INSTANTIATE_TEST_SUITE_P(Kubectl, DrainAgainstFake,
                         ::testing::Values("/usr/bin/kubectl", "/usr/lib/google-cloud-sdk/bin/kubectl.1.27"),
                         [](const auto& info) { return info.index == 0 ? std::string("Current") : std::string("V1_27"); });

}  // namespace
}  // namespace tessaryn
