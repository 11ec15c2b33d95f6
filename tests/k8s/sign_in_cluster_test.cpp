// Sign-in and usage reports against the fake API server.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdlib>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "support/scoped_env.hpp"
#include "support/http_recorder.hpp"
#include "support/kube_support.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using namespace tessaryn::testing;

// One fake cluster is reached through three contexts: "ctx" carries a static token, while "gke-a"
// and "gke-b" share one exec user and therefore one login. SetUp prepares the server, the scripts
// and the kubeconfig, so a test has only to call a command on app.
class ClusterCommands : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  void SetUp() override {
    fake.start();
    fake.api().add_token("plugin-token", "plugin-user");
    auto plugin = recording_plugin(dir, "gke-gcloud-auth-plugin", dir / "runs", "plugin-token");
    // A fake sign-in tool that exits with 0, so the sign-in ends as completed.
    write_script(dir, "gcloud", "echo signed in");
    auto file = dir.write("config",
                          kubeconfig_yaml({{"fake", fake_cluster_body(fake)}},
                                          {{"token", fmt::format("    token: {}\n", fake.token())},
                                           {"gke", fmt::format("    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                                                               "      command: {}\n", plugin.string())}},
                                          {{"ctx", "fake", "token"}, {"gke-a", "fake", "gke"}, {"gke-b", "fake", "gke"}}));
    auto st = state_with_kubeconfig(file);
    app->state = st;
    app->paths.config_dir = dir / "cfg";
    fake.api().load(json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}})"));
  }
};

TEST_F(ClusterCommands, SignInReconnectsTheContextsOfTheLogin) {
  auto a = call(app, "start_sign_in", json::object{{"id", "s"}, {"context", "gke-b"}, {"onEvent", "__CHANNEL__:7"}});
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  // The call named gke-b alone, yet gke-a is answered too, because both contexts use the same
  // user.
  EXPECT_EQ(write_json(a.value), R"({"status":"completed","contexts":["gke-a","gke-b"]})");
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tessaryn:signed-in");
  EXPECT_EQ(write_json(events[0].payload), R"(["gke-a","gke-b"])");
  // A static token leaves no login to run, so this call answers with an error message.
  auto token = call(app, "start_sign_in", json::object{{"id", "t"}, {"context", "ctx"}, {"onEvent", "__CHANNEL__:8"}});
  EXPECT_EQ(token.value.at("message"), "Tessaryn doesn't know how to sign in to 'ctx'.");
}

TEST_F(ClusterCommands, ConnectedClustersReportCountsInOrder) {
  HttpRecorder web;
  // The lambda bounds the life of the environment override, so the service address is set for this
  // one call.
  auto a = [&] {
    testing::ScopedEnvironment env;
    env.set("TESSARYN_SERVICE_URL", web.url());
    return call(app, "track_connected_clusters", json::parse(R"({"contexts":["ctx","nowhere","ctx"]})"));
  }();
  EXPECT_EQ(a.value, json::value(true));
  ASSERT_EQ(web.requests().size(), 1u);
  EXPECT_EQ(web.requests()[0].target, "/t");
  // After the leading 3 comes one number per requested entry, in request order: 1 for ctx, -1 for
  // nowhere, which the kubeconfig lacks, and 1 for ctx again. The repeated name is not merged.
  EXPECT_EQ(web.requests()[0].body, R"({"c":[3,1,-1,1]})");
}

}  // namespace
}  // namespace tessaryn
