// tessaryn-invoke scripts against the fake-apiserver binary: the client
// commands with certificates, tokens, credential plugins and proxies.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/codec.hpp"
#include "base/json.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "support/kube_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr const char* kVersion = "\"v1.32.4-fake.1\"";

std::vector<json::value> answers(const std::string& out) { return invoke_answers(out); }

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class InvokeKube : public ::testing::Test {
 protected:
  TempDir dir;
  TempHome home;
  fs::path runs = dir / "runs";
  std::unique_ptr<FakeApiserverProcess> fake;
  std::string server, ca_data, token, cert_data, key_data;

  void SetUp() override {
    fake = std::make_unique<FakeApiserverProcess>(dir / "fake.yaml");
    auto doc = std::get<kube::Kubeconfig>(kube::read_kubeconfig_file(dir / "fake.yaml"));
    server = *doc.clusters[0].cluster->server;
    ca_data = *doc.clusters[0].cluster->certificate_authority_data;
    token = *kube::find_user(doc, "fake-token")->user->token;
    cert_data = *kube::find_user(doc, "fake-cert")->user->client_certificate_data;
    key_data = *kube::find_user(doc, "fake-cert")->user->client_key_data;
  }

  std::string plugin_user(const fs::path& plugin) {
    return fmt::format("    exec:\n      apiVersion: client.authentication.k8s.io/v1\n      command: {}\n",
                       plugin.string());
  }

  // Writes the kubeconfig: the fake's clusters and users, the given extras, a context for each pair named.
  void kubeconfig(std::vector<KubeEntry> users, std::vector<KubeContext> contexts, std::vector<KubeEntry> clusters = {}) {
    std::vector<KubeEntry> all_clusters{{"fake", fmt::format("    server: {}\n    certificate-authority-data: {}\n",
                                                             server, ca_data)}};
    all_clusters.insert(all_clusters.end(), clusters.begin(), clusters.end());
    std::vector<KubeEntry> all_users{
        {"fake-token", fmt::format("    token: {}\n", token)},
        {"fake-cert", fmt::format("    client-certificate-data: {}\n    client-key-data: {}\n", cert_data, key_data)}};
    all_users.insert(all_users.end(), users.begin(), users.end());
    contexts.push_back({"fake-token", "fake", "fake-token"});
    contexts.push_back({"fake-cert", "fake", "fake-cert"});
    dir.write("config", kubeconfig_yaml(all_clusters, all_users, contexts));
  }

  ToolRun run(const std::string& script, std::map<std::string, std::string> extra = {}) {
    auto env = home.env();
    env["KUBECONFIG"] = (dir / "config").string();
    env["SHELL"] = "/bin/true";
    // A cluster on 127.0.0.1 goes around any proxy once a bypass list is set.
    env["NO_PROXY"] = "";
    env["no_proxy"] = "";
    env["HTTPS_PROXY"] = "";
    env["https_proxy"] = "";
    for (auto& [k, v] : extra) env[k] = v;
    return run_tool({TESSARYN_INVOKE_BIN, "--timeout", "20"}, env, "list_contexts {}\n" + script);
  }
};

TEST_F(InvokeKube, VersionForEachKindOfUserAndForgetting) {
  auto plugin = recording_plugin(dir, "plugin", runs, token);
  kubeconfig({{"plugin", plugin_user(plugin)}}, {{"plugin", "fake", "plugin"}});
  auto r = run(
      "fetch_kubernetes_version {\"context\":\"fake-cert\"}\n"
      "fetch_kubernetes_version {\"context\":\"fake-token\"}\n"
      "fetch_kubernetes_version {\"context\":\"plugin\"}\n"
      "fetch_kubernetes_version {\"context\":\"plugin\"}\n"
      "forget_clients {\"contexts\":[\"plugin\",\"unknown\"]}\n"
      "fetch_kubernetes_version {\"context\":\"plugin\"}\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto a = answers(r.out);
  ASSERT_EQ(a.size(), 7u) << r.out;
  for (size_t i : {1u, 2u, 3u, 4u, 6u}) EXPECT_EQ(write_json(a[i].at("value")), kVersion) << i;
  EXPECT_EQ(a[5].at("value"), nullptr);
  EXPECT_EQ(line_count(runs), 2u);
  EXPECT_EQ(count(r.err, "Created new Kubernetes client for context 'plugin'"), 2u) << r.err;
}

// A FIFO in the KUBECONFIG list is reported with the location; the contexts of
// the good file are listed and reach their cluster.
TEST_F(InvokeKube, AFifoInTheListLeavesTheGoodFileWorking) {
  kubeconfig({}, {});
  auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = run(
      "list_all_locations {}\n"
      "fetch_kubernetes_version {\"context\":\"fake-token\"}\n",
      {{"KUBECONFIG", fifo.string() + ":" + (dir / "config").string()}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto a = answers(r.out);
  ASSERT_EQ(a.size(), 3u) << r.out << r.err;
  std::vector<std::string> names;
  for (const auto& c : a[0].at("value").as_array()) names.emplace_back(c.at("name").as_string());
  EXPECT_NE(std::find(names.begin(), names.end(), "fake-token"), names.end()) << r.out;
  const json::value* env_location = nullptr;
  for (const auto& l : a[1].at("value").as_array())
    if (l.at("source").as_object().contains("EnvironmentVariable")) env_location = &l;
  ASSERT_NE(env_location, nullptr) << r.out;
  EXPECT_TRUE(env_location->at("configs").as_object().contains("Ok")) << r.out;
  EXPECT_EQ(env_location->at("errors"),
            json::array{json::value(fifo.string() + ": failed to read kubeconfig from \"" + fifo.string() +
                                    "\": not a regular file")});
  EXPECT_EQ(write_json(a[2].at("value")), kVersion) << r.out;
}

TEST_F(InvokeKube, TenConcurrentFirstCallsBuildOneClient) {
  auto plugin = recording_plugin(dir, "plugin", runs, token);
  kubeconfig({{"plugin", plugin_user(plugin)}}, {{"plugin", "fake", "plugin"}});
  std::string script;
  for (int i = 0; i < 10; ++i) script += "&fetch_kubernetes_version {\"context\":\"plugin\"}\n";
  auto r = run(script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto a = answers(r.out);
  ASSERT_EQ(a.size(), 11u) << r.out;
  for (size_t i = 1; i < a.size(); ++i) EXPECT_EQ(write_json(a[i].at("value")), kVersion);
  EXPECT_EQ(line_count(runs), 1u);
  EXPECT_EQ(count(r.err, "Created new Kubernetes client for context 'plugin'"), 1u) << r.err;
}

// The device code reaches the user, in the answers of the version and of a watch.
TEST_F(InvokeKube, DeviceCodePluginIsStoppedAndNotRunAgain) {
  auto plugin = write_script(dir, "device",
                             fmt::format("echo run >> '{}'\n"
                                         "echo 'Please visit the following URL in your browser: "
                                         "https://login.example/device?user_code=QWER-TYUI' >&2\n"
                                         "sleep 60\n",
                                         runs.string()));
  kubeconfig({{"device", plugin_user(plugin)}}, {{"device", "fake", "device"}});
  auto r = run(
      "fetch_kubernetes_version {\"context\":\"device\"}\n"
      "fetch_kubernetes_version {\"context\":\"device\"}\n"
      "start_watcher {\"id\":\"w\",\"context\":\"device\",\"apiVersion\":\"v1\",\"kind\":\"Pod\","
      "\"namespace\":\"default\",\"uidMap\":{},\"fieldSelector\":\"\",\"labelSelector\":\"\","
      "\"onEvent\":\"$channel\"}\n");
  EXPECT_EQ(r.exit_code, 1) << r.err;  // rejected, within the runner's limit
  auto a = answers(r.out);
  ASSERT_EQ(a.size(), 4u) << r.out << r.err;
  const std::string expected =
      R"({"kind":"reject","value":{"code":9002,"log":false,"message":"Please visit the following URL in your browser: https://login.example/device?user_code=QWER-TYUI"}})";
  for (std::size_t i : {1u, 2u, 3u}) EXPECT_EQ(write_json(a[i]), expected) << i;
  EXPECT_EQ(line_count(runs), 1u);
}

TEST_F(InvokeKube, ThroughEachProxy) {
  auto http = ProxyProcess::tinyproxy(dir);
  auto socks = ProxyProcess::microsocks("proxyuser", "proxy-secret");
  kubeconfig({}, {{"socks", "socks", "fake-token"}, {"badsocks", "badsocks", "fake-token"}},
             {{"socks", fmt::format("    server: {}\n    certificate-authority-data: {}\n"
                                    "    proxy-url: socks5://proxyuser:proxy-secret@127.0.0.1:{}\n",
                                    server, ca_data, socks.port)},
              {"badsocks", fmt::format("    server: {}\n    certificate-authority-data: {}\n"
                                       "    proxy-url: socks5://proxyuser:wrong@127.0.0.1:{}\n",
                                       server, ca_data, socks.port)}});
  std::string proxy = fmt::format("http://127.0.0.1:{}", http.port);

  auto through_http = run("fetch_kubernetes_version {\"context\":\"fake-token\"}\n", {{"HTTPS_PROXY", proxy}});
  EXPECT_EQ(through_http.exit_code, 0) << through_http.err;
  EXPECT_NE(read_text(http.log).find("CONNECT"), std::string::npos) << read_text(http.log);

  auto lower = run("fetch_kubernetes_version {\"context\":\"fake-token\"}\n",
                   {{"https_proxy", fmt::format("http://127.0.0.1:{}", unused_port())}});
  EXPECT_EQ(lower.exit_code, 1);  // the proxy of https_proxy is used, and is not there
  EXPECT_NE(lower.out.find("tcp connect error"), std::string::npos) << lower.out;
  auto bypassed = run("fetch_kubernetes_version {\"context\":\"fake-token\"}\n",
                      {{"https_proxy", fmt::format("http://127.0.0.1:{}", unused_port())}, {"no_proxy", "example.com"}});
  EXPECT_EQ(bypassed.exit_code, 0) << bypassed.out;

  auto through_socks = run(
      "fetch_kubernetes_version {\"context\":\"socks\"}\n"
      "fetch_kubernetes_version {\"context\":\"badsocks\"}\n");
  auto a = answers(through_socks.out);
  ASSERT_EQ(a.size(), 3u) << through_socks.out << through_socks.err;
  EXPECT_EQ(write_json(a[1].at("value")), kVersion);
  EXPECT_EQ(a[2].at("kind"), "reject");
  EXPECT_EQ(a[2].at("value").at("code"), 0);
}

}  // namespace
}  // namespace tessaryn
