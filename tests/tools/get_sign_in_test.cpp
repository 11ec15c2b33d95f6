// get_sign_in through the headless runner, on a kubeconfig with exec plugins.
#include <gtest/gtest.h>

#include <fstream>

#include "base/json.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

TEST(GetSignIn, PromptsForExecPluginContextsOnly) {
  testing::TempHome home;
  auto kubeconfig = home.root / "kubeconfig.yaml";
  std::ofstream(kubeconfig) << R"(apiVersion: v1
kind: Config
clusters:
- name: c
  cluster: {server: "https://127.0.0.1:1"}
users:
- name: gke
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1beta1
      command: /opt/google/bin/gke-gcloud-auth-plugin
      env: [{name: CLOUDSDK_CONFIG, value: /cfg}]
- name: token
  user: {token: abc}
contexts:
- name: gke-ctx
  context: {cluster: c, user: gke}
- name: token-ctx
  context: {cluster: c, user: token}
)";
  auto env = home.env();
  env["KUBECONFIG"] = kubeconfig.string();
  auto r = testing::run_tool({TESSARYN_INVOKE_BIN}, env,
                             "get_sign_in {\"context\":\"gke-ctx\"}\n"  // before the list: nothing is loaded
                             "list_contexts {}\n"
                             "get_sign_in {\"context\":\"gke-ctx\"}\n"
                             "get_sign_in {\"context\":\"token-ctx\"}\n"
                             "get_sign_in {\"context\":\"missing\"}\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < r.out.size()) {
    size_t j = r.out.find('\n', i);
    lines.push_back(r.out.substr(i, j - i));
    i = j + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], R"({"kind":"resolve","value":null})");
  EXPECT_EQ(lines[2],
            R"({"kind":"resolve","value":{"key":"gcloud:/cfg","label":"Sign in with gcloud","reason":"Your gcloud login has expired or was revoked.","command":"gcloud auth login --brief","inTerminal":false}})");
  EXPECT_EQ(lines[3], R"({"kind":"resolve","value":null})");
  EXPECT_EQ(lines[4], R"({"kind":"resolve","value":null})");
}

}  // namespace
}  // namespace tessaryn
