// tessaryn-invoke answering "terminal://new-session" as the UI does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// Checks that the tool, when told to, answers a request for a new terminal session by creating
// that session. A prepared home selects the in-app terminal, and a kubeconfig supplies a user who
// signs in with a device code. The same script then runs with and without the flag, so the flag is
// the only difference between the two results.
TEST(InvokeTool, AnswersNewSessionEventsWithCreateSession) {
  testing::TempHome home;
  fs::create_directories(home.root / "config" / "dev.tessaryn.desktop");
  std::ofstream(home.root / "config" / "dev.tessaryn.desktop" / "preferences.json")
      << R"({"terminal":{"linux":{},"program":"InApp"}})";
  auto kubeconfig = home.root / "kubeconfig";
  std::ofstream(kubeconfig) << R"(apiVersion: v1
kind: Config
clusters: [{name: c, cluster: {server: "https://127.0.0.1:1"}}]
users: [{name: u, user: {exec: {apiVersion: client.authentication.k8s.io/v1, command: kubectl,
         args: [oidc-login, get-token, --grant-type, device-code]}}}]
contexts: [{name: oidc, context: {cluster: c, user: u}}]
current-context: oidc
)";
  auto env = home.env();
  env["KUBECONFIG"] = kubeconfig.string();
  // A program that exists and waits for input stands in for a login shell; the summary must name
  // it.
  env["SHELL"] = "/bin/cat";

  auto answered = [&](bool flag) {
    std::vector<std::string> argv{TESSARYN_INVOKE_BIN};
    if (flag) argv.push_back("--answer-new-session");
    auto run = testing::run_tool(argv, env, "list_contexts {}\nstart_sign_in_terminal {\"context\":\"oidc\"}\n");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<json::value> sessions;
    // Only answers whose value is an object count as sessions, which leaves out lists and nulls.
    for (const auto& a : testing::invoke_answers(run.out))
      if (a.at("value").is_object()) sessions.push_back(a.at("value"));
    return sessions;
  };
  auto with = answered(true);
  ASSERT_EQ(with.size(), 1u);
  const auto& summary = with[0];
  EXPECT_EQ(summary.at("id"), "session-1");
  EXPECT_EQ(write_json(summary.at("kind")), R"({"Cluster":{"context":"oidc"}})");
  EXPECT_EQ(summary.at("name"), "Sign in");
  EXPECT_EQ(summary.at("shell"), "/bin/cat");

  EXPECT_TRUE(answered(false).empty());
}

}  // namespace
}  // namespace tessaryn
