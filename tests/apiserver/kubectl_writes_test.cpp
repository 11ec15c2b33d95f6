// kubectl's writes against the in-process fake, seen by our own watchers and
// by kubectl's own watch.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/selectors.hpp"
#include "fakes/apiserver/server.hpp"
#include "support/fake_control.hpp"
#include "support/kube_support.hpp"
#include "support/kubectl.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using namespace testing;

// Runs kubectl commands against a fake API server in the same process and checks what the
// application's own watchers report. The manifests here are written to files as kubectl's input;
// the fixture starts the fake, writes its kubeconfig and hands it to the application. Each watcher
// reports on a numbered channel, which the tests poll until enough messages have come. The main
// test compares every change with these channels and with the output of kubectl's own watch. The
// others check the wording of refusals and the answers to access reviews.
constexpr const char* one_v1 = R"(apiVersion: v1
kind: ConfigMap
metadata:
  name: one
  labels: {app: a}
data: {k: "1"}
)";
// Differs from the first manifest only in k, so applying it updates the existing object.
constexpr const char* one_v2 = R"(apiVersion: v1
kind: ConfigMap
metadata:
  name: one
  labels: {app: a}
data: {k: "2"}
)";
// Its label b keeps it out of the watch for app=a, which must stay silent when it is created and
// deleted.
constexpr const char* two = R"(apiVersion: v1
kind: ConfigMap
metadata:
  name: two
  labels: {app: b}
)";
constexpr const char* web = R"(apiVersion: apps/v1
kind: Deployment
metadata:
  name: web
spec:
  replicas: 1
  selector: {matchLabels: {app: web}}
  template:
    metadata: {labels: {app: web}}
    spec:
      containers: [{name: c, image: registry.example/web:1}]
)";

class KubectlWrites : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::string kubeconfig;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  // Channels count from 1: channel n belongs to the entry at n - 1, so channel 2 is "app-a".
  static constexpr const char* watchers[] = {"all", "app-a", "deployments"};

  void SetUp() override {
    if (!std::filesystem::exists(kubectl_path)) GTEST_SKIP() << "kubectl is not installed at " << kubectl_path;
    fake.start();
    kubeconfig = (dir / "kubeconfig").string();
    fake.write_kubeconfig(kubeconfig);
    app->state = state_with_kubeconfig(kubeconfig);
  }
  void TearDown() override {
    // Aborts each id whether or not the test started it, and leaves the result unchecked.
    for (const char* id : watchers) call(app, "abort_watcher", json::object{{"id", id}});
  }

  // `channel` must be 1 to 3, as it picks the watcher's id. An empty `labels` means no selector.
  void start(std::uint64_t channel, std::string api_version, std::string kind, std::string labels) {
    auto r = call(app, "start_watcher",
                  json::object{{"id", watchers[channel - 1]}, {"context", "fake-token"}, {"apiVersion", api_version},
                               {"kind", kind}, {"namespace", "default"}, {"uidMap", json::object{}},
                               {"fieldSelector", ""}, {"labelSelector", labels},
                               {"onEvent", fmt::format("__CHANNEL__:{}", channel)}});
    ASSERT_TRUE(r.resolved) << write_json(r.value);
  }
  // The channel's messages but "connected", once there are n of them (or after a while).
  std::vector<json::value> await(std::uint64_t channel, std::size_t n) {
    std::vector<json::value> out;
    // At most 1000 rounds of 10 ms, about ten seconds. On running out it returns what there is, so
    // callers must check the size.
    for (int i = 0; i < 1000; ++i) {
      // Each round reads the channel from its beginning, so without clearing, earlier messages
      // would be counted twice.
      out.clear();
      for (auto& m : app->channel_messages(channel))
        if (m.at("action") != "connected") out.push_back(m);
      if (out.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  // "action name" of a message.
  static std::string said(const json::value& m) {
    const auto& o = m.as_object();
    // The name comes from the object if the message has one, or else from a top-level "name". A
    // message with neither, such as "restarted", gives the action and a trailing blank.
    const json::value* name = o.contains("object") ? &m.at("object").at("metadata").at("name") : o.if_contains("name");
    return std::string(m.at("action").as_string()) + " " + (name ? std::string(name->as_string()) : "");
  }
  // Looks in the fake's request journal and cannot tell whose watch it counts.
  bool watch_started(std::size_t n) {
    std::size_t count = 0;
    for (auto& e : fake.api().journal())
      if (e.path == "/api/v1/namespaces/default/configmaps" && e.query.find("watch=") != std::string::npos) ++count;
    return count >= n;
  }
};

TEST_F(KubectlWrites, EachCommandReachesOurWatchers) {
  auto file = [&](const char* name, const char* text) { return dir.write(name, text).string(); };
  // kubectl's own watch first, so that it sees every change.
  process::Child watch;
  auto opts = kubectl_options(kubeconfig, dir.path(), {"get", "configmaps", "--watch", "-o", "name"});
  opts.pipe_stderr = false;
  ASSERT_EQ(process::spawn(opts, watch), nullptr);
  // Waits up to about thirty seconds. It must be done before our watchers start, because their
  // config map watches would satisfy the same count.
  for (int i = 0; i < 3000 && !watch_started(1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(watch_started(1)) << "kubectl get --watch never watched";

  start(1, "v1", "ConfigMap", "");
  start(2, "v1", "ConfigMap", "app=a");
  start(3, "apps/v1", "Deployment", "");
  // Each watcher must have reported its start before the first write; otherwise an object could
  // arrive with the initial state and not as a change.
  for (std::uint64_t c : {1, 2, 3}) ASSERT_EQ(said(await(c, 1).at(0)), "restarted ");

  // The rows run in order on the same objects. `message` is checked on `channel` after each
  // command, while `app_a` is gathered and compared at the end. Relabelling one to app=b is a
  // change on channel 1 but a departure for the watcher of app=a.
  struct Row {
    std::vector<std::string> args;
    std::uint64_t channel;  // of the change the command makes, 0: none
    std::string message;
    std::string field, value;  // a field of the changed object, as our watcher got it
    std::string app_a = {};  // what the watcher of app=a is told, if anything
  } rows[] = {
      {{"create", "-f", file("one.yaml", one_v1)}, 1, "applied one", "data.k", "1", "applied one"},
      {{"create", "-f", file("two.yaml", two)}, 1, "applied two", "metadata.labels.app", "b"},
      {{"apply", "-f", file("one-v2.yaml", one_v2)}, 1, "applied one", "data.k", "2", "applied one"},
      {{"annotate", "configmap", "one", "note=x"}, 1, "applied one", "metadata.annotations.note", "x", "applied one"},
      {{"patch", "configmap", "one", "-p", R"({"data":{"k":"3"}})"}, 1, "applied one", "data.k", "3", "applied one"},
      {{"label", "configmap", "one", "app=b", "--overwrite"}, 1, "applied one", "metadata.labels.app", "b",
       "deleted one"},
      {{"apply", "-f", file("web.yaml", web)}, 3, "applied web", "spec.replicas", "1"},
      {{"scale", "deployment", "web", "--replicas=3"}, 3, "applied web", "spec.replicas", "3"},
      {{"delete", "configmap", "two"}, 1, "deleted two"},
      {{"get", "--raw", "/api/v1/namespaces/default/configmaps/one"}, 0, ""},
  };
  // Indexed by channel, with slot 0 unused. Each starts at 1 for the "restarted" message already
  // seen.
  std::size_t counts[4] = {0, 1, 1, 1};
  std::vector<std::string> app_a = {"restarted "};
  for (const auto& row : rows) {
    auto out = run_kubectl(kubeconfig, dir.path(), row.args);
    std::string what = "kubectl " + row.args[0] + " " + row.args[1];
    EXPECT_TRUE(out.status.success()) << what << ": " << out.err;
    if (!row.app_a.empty()) app_a.push_back(row.app_a);
    // A command that changes nothing has no message to wait for.
    if (row.channel == 0) continue;
    // Waiting for exactly one more message before the next command ties each message to its row;
    // the size check then catches a surplus one.
    auto m = await(row.channel, ++counts[row.channel]);
    ASSERT_EQ(m.size(), counts[row.channel]) << what;
    EXPECT_EQ(said(m.back()), row.message) << what;
    // Rows without a field, such as the delete, stop at the message. Field values are compared as
    // text, so 3 replicas is "3".
    if (!row.field.empty())
      EXPECT_EQ(fakes::field_value(m.back().at("object").as_object(), row.field), row.value) << what;
  }
  std::vector<std::string> seen;
  // Six messages are expected: the start, four changes of one while it had app=a, and its
  // departure. Nothing may follow the relabelling.
  for (auto& m : await(2, app_a.size())) seen.push_back(said(m));
  EXPECT_EQ(seen, app_a) << "the watcher of app=a saw another app, or missed a departure";

  // Ended before its output is read, because the loop below runs until the pipe closes and would
  // otherwise wait for ever.
  watch.kill(SIGTERM);
  int fd = watch.take_stdout();
  std::string printed;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  ::close(fd);
  watch.wait();
  // Only names are printed, so a deletion looks like a change: one and two created, four changes
  // of one, then two deleted. The deployment is absent, as this watch covers config maps only.
  EXPECT_EQ(printed,
            "configmap/one\nconfigmap/two\nconfigmap/one\nconfigmap/one\nconfigmap/one\nconfigmap/one\n"
            "configmap/two\n");
}

TEST_F(KubectlWrites, RefusalsReadAsTheServersOwn) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  } cases[] = {
      {"typo.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: t}\ndta: {k: v}\n",
       "strict decoding error: unknown field \"dta\""},
      {"elsewhere.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: t, namespace: nowhere}\n",
       "namespaces \"nowhere\" not found"},
  };
  for (const auto& c : cases) {
    // The command must fail, and kubectl's error output must carry the server's own words.
    auto out = run_kubectl(kubeconfig, dir.path(), {"create", "-f", dir.write(c.file, c.text).string()});
    EXPECT_FALSE(out.status.success()) << c.file;
    EXPECT_NE(out.err.find(c.error), std::string::npos) << out.err;
  }
  // The result is not looked at here: if this create had failed, the second would not be told that
  // the object exists.
  run_kubectl(kubeconfig, dir.path(), {"create", "-f", dir.write("one.yaml", one_v1).string()});
  auto again = run_kubectl(kubeconfig, dir.path(), {"create", "-f", (dir / "one.yaml").string()});
  EXPECT_NE(again.err.find("Error from server (AlreadyExists)"), std::string::npos) << again.err;
}

// kubectl sends its access review only as protobuf: the rule that matches its
// attributes answers it.
TEST_F(KubectlWrites, AccessReviewsReadKubectlsProtobufReview) {
  fake_control(fake, "POST", "/_fake/access-review",
               json::object{{"verb", "delete"}, {"resource", "pods"}, {"namespace", "default"}, {"allowed", false}});
  auto can = [&](std::vector<std::string> args) {
    // Puts the subcommand in front, giving "auth can-i delete pods -n default". Only the output is
    // used, since kubectl exits with an error when the answer is no.
    args.insert(args.begin(), {"auth", "can-i"});
    return run_kubectl(kubeconfig, dir.path(), args).out;
  };
  // Only the first question matches the rule in full. The next two each differ in one attribute,
  // the namespace and then the verb, and get the default yes.
  EXPECT_EQ(can({"delete", "pods", "-n", "default"}), "no\n");
  EXPECT_EQ(can({"delete", "pods", "-n", "other"}), "yes\n");
  EXPECT_EQ(can({"get", "pods", "-n", "default"}), "yes\n");
}

}  // namespace
}  // namespace tessaryn
