// kubectl, a real client, against the fake-apiserver binary and the kubeconfig it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "base/json.hpp"
#include "platform/process/process.hpp"
#include "support/kubectl.hpp"
#include "support/net_support.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;
using testing::kubectl_path;

// Runs the real kubectl against a fake-apiserver process started anew for each test. Setup waits
// for the line that says where the server listens, takes the token from the kubeconfig it wrote,
// and loads a fixed set of pods and nodes through the control endpoint. The tests then run kubectl
// with that kubeconfig and compare its output with those objects. Teardown stops the server with
// SIGTERM and expects a successful exit. Without kubectl the tests are skipped.
class KubectlAgainstFake : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kubectl_path)) GTEST_SKIP() << "kubectl is not installed at " << kubectl_path;
    kubeconfig = (dir.path() / "kubeconfig").string();
    process::SpawnOptions opts;
    opts.argv = {TESSARYN_FAKE_APISERVER_BIN, "--kubeconfig-out", kubeconfig};
    opts.pipe_stderr = false;
    // A null result means the process was started; anything else is the error.
    ASSERT_EQ(process::spawn(opts, server), nullptr);
    // The first line says where it listens.
    int fd = server.take_stdout();
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    ::close(fd);
    // rfind from position 0 tests for a prefix. If the server ends early, the read stops and the
    // short line fails here and is printed.
    ASSERT_EQ(line.rfind("ready https://127.0.0.1:", 0), 0u) << line;
    // Drops the six characters of "ready " and keeps the URL.
    url = line.substr(6);

    std::ifstream in(kubeconfig);
    // "token: " has seven characters, hence p + 7. If several lines hold one, the last is kept.
    std::string l;
    while (std::getline(in, l))
      if (auto p = l.find("token: "); p != std::string::npos) token = l.substr(p + 7);
    // Has to come last, as it needs both the URL and the token.
    load_objects();
  }

  void TearDown() override {
    // Teardown also runs after a skip or a failed start, when there may be no process to stop.
    if (server.running()) {
      server.kill(SIGTERM);
      auto status = server.wait();
      EXPECT_TRUE(status.success()) << status.text();
    }
  }

  void load_objects() {
    json::array items;
    // The values are spread so that each filter has a distinct answer: app=web picks two pods,
    // node-b only web-2, and "not web" only db-1.
    for (auto [ns, name, app, node] : {std::tuple{"default", "web-1", "web", "node-a"},
                                       std::tuple{"default", "web-2", "web", "node-b"},
                                       std::tuple{"data", "db-1", "db", "node-a"}}) {
      items.push_back(json::object{
          {"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"namespace", ns}, {"labels", {{"app", app}}}}},
          {"spec", {{"nodeName", node}, {"containers", json::array{json::object{{"name", "main"}}}}}},
          {"status", {{"phase", "Running"}, {"containerStatuses", json::array{json::object{{"ready", true}, {"restartCount", 0}}}}}}});
    }
    for (const char* node : {"node-a", "node-b"}) {
      items.push_back(json::object{
          {"apiVersion", "v1"},
          {"kind", "Node"},
          {"metadata", {{"name", node}}},
          {"status", {{"conditions", json::array{json::object{{"type", "Ready"}, {"status", "True"}}}},
                      {"nodeInfo", {{"kubeletVersion", "v1.32.4"}}}}}});
    }
    // The control endpoint over the network layer, with the kubeconfig's token.
    auto status = testing::run_io([&](asio::any_io_executor ex) -> asio::awaitable<unsigned> {
      net::ClientSettings s;
      s.connect.endpoint = *net::endpoint_of(*net::parse_url(url));
      s.connect.tls = net::TlsConfig::build({.insecure_skip_verify = true});
      net::HttpClient client(ex, s);
      net::Request req;
      req.method = "POST";
      req.target = "/_fake/objects";
      req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
      req.body = json::serialize(json::object{{"kind", "List"}, {"items", items}});
      co_return (co_await client.send(req)).status;
    });
    // This returns from load_objects() alone, but a fatal failure during SetUp makes GoogleTest
    // leave out the test body.
    ASSERT_EQ(status, 200u);
  }

  // Needs at least one argument, for the message. A failed command is recorded, and its output
  // still returned.
  process::Output run(std::vector<std::string> args) {
    process::Output out = testing::run_kubectl(kubeconfig, dir.path(), args);
    EXPECT_TRUE(out.status.success()) << "kubectl " << args[0] << ": " << out.err;
    return out;
  }

  // Members are destroyed in reverse order, so the directory outlasts the server that wrote into
  // it.
  testing::TempDir dir;
  process::Child server;
  std::string kubeconfig, url, token;
};

TEST_F(KubectlAgainstFake, VersionAndApiResources) {
  EXPECT_NE(run({"version"}).out.find("Server Version: v1.32.4-fake.1"), std::string::npos);
  auto resources = run({"api-resources"}).out;
  for (const char* row : {"deployments", "deploy", "apps/v1", "Deployment", "customresourcedefinitions"})
    EXPECT_NE(resources.find(row), std::string::npos) << row;
}

TEST_F(KubectlAgainstFake, ListsAsJsonTablesAndBySelector) {
  auto all = json::parse(run({"get", "pods", "-A", "-o", "json"}).out);
  ASSERT_EQ(all.at("items").as_array().size(), 3u);
  // db-1 was loaded last but comes first, since the list goes by namespace and "data" sorts before
  // "default".
  EXPECT_EQ(all.at("items").as_array()[0].at("metadata").at("name"), "db-1");

  auto nodes = run({"get", "nodes"}).out;
  EXPECT_NE(nodes.find("NAME     STATUS   ROLES    AGE"), std::string::npos) << nodes;
  EXPECT_NE(nodes.find("node-b   Ready    <none>"), std::string::npos) << nodes;

  auto selected = run({"get", "pods", "-l", "app=web", "-o", "name"}).out;
  EXPECT_EQ(selected, "pod/web-1\npod/web-2\n");
  // This command and the next switch context, so the other two kinds of credentials in the
  // kubeconfig are used as well.
  auto set_based = run({"--context", "fake-cert", "get", "pods", "-A", "-l", "app notin (web)", "-o", "name"}).out;
  EXPECT_EQ(set_based, "pod/db-1\n");
  auto basic = run({"--context", "fake-basic", "get", "pods", "-A", "--field-selector", "spec.nodeName=node-b",
                    "-o", "name"}).out;
  EXPECT_EQ(basic, "pod/web-2\n");
}

}  // namespace
}  // namespace tessaryn
