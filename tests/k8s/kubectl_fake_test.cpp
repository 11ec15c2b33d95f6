// drain_node and the rollout commands with kubectl itself against the in-process fake API server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "state/app_state.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string ascii_lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may have, hence the cast to
  // unsigned char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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

// The test parameter is the path of a kubectl binary, so every test runs once per binary. The app
// reaches the fake API server through that binary and a kubeconfig written for it.
class KubectlAgainstFake : public ::testing::TestWithParam<const char*> {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    if (::access(GetParam(), X_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
    // The server has to run before the kubeconfig is made, because that file is derived from it.
    fake.start();
    auto file = dir.write("config", fake_token_kubeconfig(fake, {"dev"}));
    app->state = state_with_kubeconfig(file);
    fs::create_directories(dir / "bin");
    // The app looks for a program named kubectl, while the tested binary may have another file
    // name; the link gives it the expected one.
    fs::create_symlink(GetParam(), dir / "bin" / "kubectl");
    // The link's directory comes first, so it wins over a kubectl in /usr/bin. The system
    // directories stay for the programs that scripts need.
    env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    // Keeps the user's own kubectl configuration out of the test and kubectl's cache inside the
    // temporary directory.
    env.set("HOME", dir.path().string());
    // An inherited proxy setting must not redirect requests meant for the local server.
    for (const char* k : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) env.unset(k);
  }

  void load(const char* objects) {
    fake.api().load(json::parse(objects));
    // Drops whatever loading has recorded, so the journal holds only requests made after this
    // point.
    fake.api().clear_journal();
  }

  // Calls the tested binary directly, around the app, to look at the server's state independently.
  // The context goes in front of the subcommand, where kubectl accepts global options.
  std::string kubectl(std::vector<std::string> args) {
    auto file = dir / "config";
    args.insert(args.begin(), {"--context", "dev"});
    process::SpawnOptions opts;
    opts.argv = {GetParam()};
    opts.argv.insert(opts.argv.end(), args.begin(), args.end());
    opts.env_set = {{"KUBECONFIG", file.string()}, {"HOME", dir.path().string()}};
    process::Output out;
    EXPECT_FALSE(process::run(opts, std::chrono::seconds(60), out));
    EXPECT_TRUE(out.status.success()) << out.err;
    return out.out;
  }

  Answer drain(bool force, bool delete_empty_dir, bool disable_eviction, const std::string& id = "drain-1") {
    return call(app, "drain_node", json::object{{"id", id}, {"context", "dev"}, {"name", "node-1"},
                                                {"deleteEmptyDir", delete_empty_dir},
                                                {"disableEviction", disable_eviction}, {"force", force}});
  }

  // method and path of each write to the pods of shop
  std::vector<std::string> pod_writes() {
    std::vector<std::string> out;
    for (auto& e : fake.api().journal())
      if (e.method != "GET" && e.path.starts_with("/api/v1/namespaces/shop/pods/")) out.push_back(e.method + " " + e.path);
    // kubectl handles the pods of a drain in no fixed order, so the list is sorted for comparison.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Asks through the app's own get_resource. A failed request, a missing spec and a missing or
  // non-boolean field all read as false, so a true result proves the cordon, while false does not
  // prove that the node is open.
  bool unschedulable() {
    const json::object* node = nullptr;
    auto list = call(app, "get_resource", json::object{{"context", "dev"}, {"apiVersion", "v1"}, {"kind", "Node"},
                                                       {"namespace", ""}, {"name", "node-1"}});
    // The pointer refers into list, which lives until the function returns.
    if (list.resolved) node = &list.value.as_object();
    const json::value* spec = node ? node->if_contains("spec") : nullptr;
    const json::value* u = spec && spec->is_object() ? spec->get_object().if_contains("unschedulable") : nullptr;
    return u && u->is_bool() && u->get_bool();
  }
};

class DrainAgainstFake : public KubectlAgainstFake {
 protected:
  void SetUp() override {
    KubectlAgainstFake::SetUp();
    // A skip in the base SetUp returns from that function alone and control comes back here. The
    // server was not started in that case, so nothing may be loaded.
    if (!IsSkipped()) load(kNodeFixture);
  }
};

TEST_P(DrainAgainstFake, EvictsEveryPodButTheDaemonSetsAndCordons) {
  auto a = drain(true, true, false);
  ASSERT_TRUE(a.resolved) << json::serialize(a.value);
  EXPECT_EQ(a.value, "completed");
  // Five pods are loaded and three are evicted: agent-a belongs to a DaemonSet, which the drain
  // ignores, and elsewhere sits on node-2. The force flag admits loner, which has no controller,
  // and deleteEmptyDir admits scratch.
  EXPECT_EQ(pod_writes(), (std::vector<std::string>{"POST /api/v1/namespaces/shop/pods/loner/eviction",
                                                    "POST /api/v1/namespaces/shop/pods/scratch/eviction",
                                                    "POST /api/v1/namespaces/shop/pods/web-1-a/eviction"}));
  EXPECT_TRUE(unschedulable());
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
}

TEST_P(DrainAgainstFake, DeletesWhenEvictionIsDisabled) {
  auto a = drain(true, true, true);
  ASSERT_TRUE(a.resolved) << json::serialize(a.value);
  // The same three pods, now deleted directly instead of through the eviction subresource, which a
  // disruption budget could refuse.
  EXPECT_EQ(pod_writes(), (std::vector<std::string>{"DELETE /api/v1/namespaces/shop/pods/loner",
                                                    "DELETE /api/v1/namespaces/shop/pods/scratch",
                                                    "DELETE /api/v1/namespaces/shop/pods/web-1-a"}));
}

TEST_P(DrainAgainstFake, RefusalCarriesKubectlsErrorText) {
  // Only force is off, so loner must be the cause of the refusal; scratch is covered by
  // deleteEmptyDir.
  auto a = drain(false, true, false);
  ASSERT_FALSE(a.resolved);
  EXPECT_EQ(a.value.at("code"), 0);
  EXPECT_EQ(a.value.at("log"), false);
  std::string message(a.value.at("message").as_string());
  EXPECT_NE(message.find("declare no controller"), std::string::npos) << message;
  EXPECT_NE(message.find("shop/loner"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("\n")) << message;  // untrimmed
  // One refused pod stops the whole drain, so the pods that could have been evicted are left alone
  // too.
  EXPECT_TRUE(pod_writes().empty());
  EXPECT_TRUE(unschedulable());  // cordoned before the pods were checked
}

// A disruption budget that allows nothing keeps kubectl retrying; a cancel
// ends the run at once and leaves the node cordoned.
TEST_P(DrainAgainstFake, CancelStopsADrainHeldByABudget) {
  // Both web-1-a and scratch carry the label app=web. A budget of 100% available allows neither to
  // go, so the drain cannot finish by itself.
  fake.api().load(json::parse(R"({"apiVersion":"policy/v1","kind":"PodDisruptionBudget",
      "metadata":{"name":"web","namespace":"shop"},"spec":{"minAvailable":"100%","selector":{"matchLabels":{"app":"web"}}}})"));
  auto rec = std::make_shared<Recorder>();
  // Sent without waiting, because the answer comes only after the cancel further down.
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
  // The cancel has to end the process itself, not wait for kubectl's next attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(1));
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.value, "cancelled");
  EXPECT_TRUE(app->state->cancellable_operations.lock("x")->empty());
  // Cancelling an id that is no longer registered is not an error; it resolves with null.
  auto again = call(app, "cancel_operation", json::object{{"id", "held"}});
  EXPECT_TRUE(again.resolved);
  EXPECT_EQ(again.value, nullptr);
  // The cordon was made before the evictions, and the cancel does not undo it.
  EXPECT_TRUE(unschedulable());
}

// The history of a Deployment (ReplicaSets with their revision), a StatefulSet
// and a DaemonSet (ControllerRevisions), each now at revision 2.
constexpr const char* kHistoryFixture = R"([
  {"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}},
  {"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop","uid":"dep-uid",
   "annotations":{"deployment.kubernetes.io/revision":"2"}},
   "spec":{"selector":{"matchLabels":{"app":"web"}},
           "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"web:2"}]}}}},
  {"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"web-1","namespace":"shop",
   "labels":{"app":"web","pod-template-hash":"1"},"annotations":{"deployment.kubernetes.io/revision":"1"},
   "ownerReferences":[{"apiVersion":"apps/v1","kind":"Deployment","name":"web","uid":"dep-uid","controller":true}]},
   "spec":{"replicas":0,"selector":{"matchLabels":{"app":"web","pod-template-hash":"1"}},
           "template":{"metadata":{"labels":{"app":"web","pod-template-hash":"1"}},"spec":{"containers":[{"name":"c","image":"web:1"}]}}}},
  {"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"web-2","namespace":"shop",
   "labels":{"app":"web","pod-template-hash":"2"},"annotations":{"deployment.kubernetes.io/revision":"2"},
   "ownerReferences":[{"apiVersion":"apps/v1","kind":"Deployment","name":"web","uid":"dep-uid","controller":true}]},
   "spec":{"selector":{"matchLabels":{"app":"web","pod-template-hash":"2"}},
           "template":{"metadata":{"labels":{"app":"web","pod-template-hash":"2"}},"spec":{"containers":[{"name":"c","image":"web:2"}]}}}},
  {"apiVersion":"apps/v1","kind":"StatefulSet","metadata":{"name":"db","namespace":"shop","uid":"sts-uid"},
   "spec":{"selector":{"matchLabels":{"app":"db"}},
           "template":{"metadata":{"labels":{"app":"db"}},"spec":{"containers":[{"name":"c","image":"db:2"}]}}}},
  {"apiVersion":"apps/v1","kind":"DaemonSet","metadata":{"name":"agent","namespace":"shop","uid":"ds-uid"},
   "spec":{"selector":{"matchLabels":{"app":"agent"}},
           "template":{"metadata":{"labels":{"app":"agent"}},"spec":{"containers":[{"name":"c","image":"agent:2"}]}}}}
])";

std::string controller_revision(const std::string& owner_kind, const std::string& owner, const std::string& app,
                                const std::string& uid, int revision) {
  // Doubled braces are literal ones for fmt. For owner db at revision 1 this gives the name "db-1"
  // and the image "db:1", so the image tells which revision is active. The owner uid must equal
  // that of the loaded object, since it ties the revision to its owner. "$patch":"replace" makes
  // the stored template replace the current one as a whole instead of being merged into it.
  return fmt::format(
      R"({{"apiVersion":"apps/v1","kind":"ControllerRevision","metadata":{{"name":"{1}-{4}","namespace":"shop",
      "labels":{{"app":"{2}"}},"ownerReferences":[{{"apiVersion":"apps/v1","kind":"{0}","name":"{1}","uid":"{3}","controller":true}}]}},
      "revision":{4},"data":{{"spec":{{"template":{{"$patch":"replace","metadata":{{"labels":{{"app":"{2}"}}}},
      "spec":{{"containers":[{{"name":"c","image":"{2}:{4}"}}]}}}}}}}}}})",
      owner_kind, owner, app, uid, revision);
}

class RolloutAgainstFake : public KubectlAgainstFake {
 protected:
  void SetUp() override {
    KubectlAgainstFake::SetUp();
    if (IsSkipped()) return;
    load(kHistoryFixture);
    // Revision 2 matches the image in the fixture and revision 1 is the one to return to. The
    // Deployment needs no such objects, as its ReplicaSets hold its history.
    for (int rev : {1, 2}) {
      fake.api().load(json::parse(controller_revision("StatefulSet", "db", "db", "sts-uid", rev)));
      fake.api().load(json::parse(controller_revision("DaemonSet", "agent", "agent", "ds-uid", rev)));
    }
  }
  Answer undo(const std::string& kind, const std::string& name, int revision) {
    return call(app, "rollout_undo", json::object{{"context", "dev"}, {"kind", kind}, {"name", name},
                                                  {"namespace", "shop"}, {"revision", revision}});
  }
  // Reads the image from the server with kubectl, so an undo is judged by the stored object and
  // not by the command's answer.
  std::string image(const std::string& resource) {
    return kubectl({"get", "-n", "shop", resource, "-o", "jsonpath={.spec.template.spec.containers[0].image}"});
  }
};

TEST_P(RolloutAgainstFake, UndoReturnsTheTemplateOfTheRevision) {
  // Makes sure that kubectl sees revision 1 at all, so a later failure points to the undo and not
  // to the fixture.
  EXPECT_NE(kubectl({"rollout", "history", "-n", "shop", "deployment/web"}).find("1 "), std::string::npos);
  auto web = undo("Deployment", "web", 1);
  ASSERT_TRUE(web.resolved) << json::serialize(web.value);
  // kubectl's output is returned with its line end.
  EXPECT_EQ(web.value, "deployment.apps/web rolled back\n");
  // The fixture starts at web:2; web:1 comes from the template of ReplicaSet web-1.
  EXPECT_EQ(image("deployment/web"), "web:1");
  for (auto [kind, name] : {std::pair{"StatefulSet", "db"}, std::pair{"DaemonSet", "agent"}}) {
    auto a = undo(kind, name, 1);
    ASSERT_TRUE(a.resolved) << json::serialize(a.value);
    std::string resource = ascii_lower(kind) + "/" + name;
    // For StatefulSet and db, resource is "statefulset/db"; the part before the slash gives
    // "statefulset.apps/db rolled back".
    EXPECT_EQ(a.value.as_string(), resource.substr(0, resource.find('/')) + ".apps/" + name + " rolled back\n");
    EXPECT_EQ(image(resource), std::string(name) + ":1");
  }
  auto missing = undo("Deployment", "web", 7);
  ASSERT_FALSE(missing.resolved);
  // The message wraps kubectl's stderr, line end included, between a prefix and the exit status,
  // whereas a drain passes the bare text. The exit status appears in the text alone; the code
  // member stays 0.
  EXPECT_EQ(missing.value.at("message"), "kubectl error: error: unable to find specified revision 7 in history\n (code 1)");
  EXPECT_EQ(missing.value.at("code"), 0);
}

TEST_P(RolloutAgainstFake, PromoteGoesThroughThePlugin) {
  json::object args{{"context", "dev"}, {"namespace", "shop"}, {"name", "canary"}};
  // The first attempt runs before any plugin exists, so kubectl itself has to fail on the word
  // "argo".
  auto without = call(app, "argo_rollout_promote", args);
  ASSERT_FALSE(without.resolved);
  std::string message(without.value.at("message").as_string());
  EXPECT_TRUE(message.starts_with("kubectl error: ")) << message;
  EXPECT_TRUE(message.ends_with(" (code 1)")) << message;
  EXPECT_NE(message.find("argo"), std::string::npos) << message;

  // kubectl looks for a plugin by joining the command words with dashes and searching PATH, so
  // "argo rollouts" finds this script. It has to lie in a directory that SetUp put on PATH.
  write_script(dir, "bin/kubectl-argo-rollouts",
               "printf '%s ' \"$@\" > " + (dir / "plugin-args").string() + "\nprintf '%s' \"$KUBECONFIG\" > " +
                   (dir / "plugin-kubeconfig").string() + "\necho promoted");
  auto with = call(app, "argo_rollout_promote", args);
  ASSERT_TRUE(with.resolved) << json::serialize(with.value);
  // The plugin prints "promoted", but the command resolves with null and does not hand the output
  // on.
  EXPECT_EQ(with.value, nullptr);
  // The plugin receives the words after its own name. The trailing space comes from the printf
  // format, which puts one behind every argument.
  EXPECT_EQ(read_text(dir / "plugin-args"), "-n shop promote canary --context dev ");
  // The plugin learns the kubeconfig from the environment that kubectl passes on.
  EXPECT_EQ(read_text(dir / "plugin-kubeconfig"), (dir / "config").string());
}

// A path that is missing on the machine skips its tests instead of failing them.
const auto kKubectls = ::testing::Values("/usr/bin/kubectl", "/usr/lib/google-cloud-sdk/bin/kubectl.1.27");
std::string kubectl_name(const ::testing::TestParamInfo<const char*>& info) {
  // Every index but 0 gets the second name, so a third binary needs a name of its own: gtest
  // requires unique suffixes made of letters, digits and underscores.
  return info.index == 0 ? "Current" : "V1_27";
}
// Each fixture class needs its own instantiation; gtest does not pass on the values given for one
// class to another.
INSTANTIATE_TEST_SUITE_P(Kubectl, DrainAgainstFake, kKubectls, kubectl_name);
INSTANTIATE_TEST_SUITE_P(Kubectl, RolloutAgainstFake, kKubectls, kubectl_name);

}  // namespace
}  // namespace tessaryn
