// tessaryn-invoke scripts of the helm commands, as a user runs them: the helm
// stand-in first on PATH, the fake-apiserver binary as the cluster, and
// kubectl reading what the stand-in changed there.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "base/codec.hpp"
#include "base/json.hpp"
#include "support/kube_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string release_secret(int revision, const std::string& status) {
  json::object doc{{"name", "web"}, {"namespace", "default"}, {"version", revision}, {"manifest", ""},
                   {"info", json::object{{"status", status}, {"first_deployed", "2025-01-01T00:00:00Z"},
                                         {"last_deployed", fmt::format("2025-01-0{}T00:00:00Z", revision)},
                                         {"description", "Upgrade complete"}}},
                   {"chart", json::object{{"metadata", json::object{{"name", "nginx"}, {"version", fmt::format("1.{}.0", revision)}}},
                                          {"values", json::object{}}}}};
  return fmt::format(R"({{"apiVersion":"v1","kind":"Secret","type":"helm.sh/release.v1",
      "metadata":{{"name":"sh.helm.release.v1.web.v{0}","namespace":"default","labels":{{"owner":"helm","name":"web","status":"{1}","version":"{0}"}}}},
      "data":{{"release":"{2}"}}}})",
                     revision, status, base64_encode(base64_encode(gzip(json::serialize(doc)))));
}

class InvokeHelm : public ::testing::Test {
 protected:
  TempDir dir;
  TempHome home;
  std::unique_ptr<FakeApiserverProcess> fake;
  fs::path kubeconfig;

  void SetUp() override {
    kubeconfig = dir / "fake.yaml";
    fake = std::make_unique<FakeApiserverProcess>(kubeconfig);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "tmp");
    fs::create_symlink(TESSARYN_FAKE_HELM_BIN, dir / "bin" / "helm");
  }

  std::map<std::string, std::string> env() {
    auto e = home.env();
    e["KUBECONFIG"] = kubeconfig.string();
    e["PATH"] = (dir / "bin").string() + ":/usr/bin:/bin";
    e["FAKE_HELM_DIR"] = dir.path().string();
    e["TMPDIR"] = (dir / "tmp").string();
    for (const char* k : {"NO_PROXY", "no_proxy", "HTTPS_PROXY", "https_proxy"}) e[k] = "";
    return e;
  }

  std::vector<json::value> invoke(const std::string& script) {
    // The kubeconfig locations are loaded by the first list of contexts.
    auto r = run_tool({TESSARYN_INVOKE_BIN, "--timeout", "60"}, env(), "list_contexts {}\n" + script);
    auto a = invoke_answers(r.out);
    EXPECT_FALSE(a.empty()) << r.out << r.err;
    if (!a.empty()) a.erase(a.begin());
    return a;
  }

  std::string shell(const std::string& line) {
    auto r = run_tool({"/bin/sh", "-c", line}, env());
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
    return r.out;
  }
  std::string kubectl(const std::string& args) { return shell("kubectl --context=fake-token " + args); }

  void load(const std::string& objects) {
    auto file = dir.write("objects.json", objects);
    kubectl("create --raw /_fake/objects -f " + file.string());
  }

  std::vector<json::object> runs() {
    std::vector<json::object> out;
    std::ifstream in(dir / "runs.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line).as_object());
    return out;
  }
};

TEST_F(InvokeHelm, TheFourCommandsRunTheUsersHelm) {
  dir.write("script.json", json::serialize(json::object{
                               {"rollback", {{"stdout", "Rollback was a success! Happy Helming!\n"}}},
                               {"uninstall", {{"stdout", "release \"web\" uninstalled\n"}}},
                               {"search", {{"stdout", R"([{"name":"repo-a/nginx","version":"1.2.0"}])"}}}}));
  auto a = invoke(R"(upgrade_helm_release {"id":"u1","context":"fake-token","namespace":"default","name":"web","repoChart":"repo-a/nginx","chartVersion":"1.2.0","values":"replicaCount: 3\n","force":true}
rollback_helm_release {"context":"fake-token","namespace":"default","name":"web","revision":3}
uninstall_helm_release {"context":"fake-token","namespace":"default","name":"web"}
list_chart_versions {"context":"fake-token","chartName":"nginx"}
upgrade_helm_release {"id":"u2","context":"fake-token","namespace":"default","name":"web","repoChart":"--post-renderer=/bin/sh","chartVersion":"1.2.0","values":"","force":false}
)");
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].at("value"), "completed");
  EXPECT_EQ(a[1].at("value"), "Rollback was a success! Happy Helming!\n");
  EXPECT_EQ(a[2].at("value"), "release \"web\" uninstalled\n");
  EXPECT_EQ(json::serialize(a[3].at("value")), R"([{"name":"repo-a/nginx","version":"1.2.0","app_version":null}])");
  EXPECT_EQ(a[4].at("kind"), "reject");
  EXPECT_EQ(a[4].at("value").at("message"), "Invalid chart '--post-renderer=/bin/sh'");

  auto r = runs();
  ASSERT_EQ(r.size(), 5u);  // the version probe, then one run per command; none for the refused one
  EXPECT_EQ(json::serialize(r[0].at("argv")), R"(["version","--short","--kube-context","fake-token"])");
  const auto& up = r[1].at("argv").as_array();
  ASSERT_EQ(up.size(), 12u);
  EXPECT_EQ(up[0], "upgrade");
  EXPECT_EQ(up[9], "--reset-values");  // helm 3: no --force-conflicts
  EXPECT_EQ(r[1].at("file").at("bytes"), "replicaCount: 3\n");
  EXPECT_EQ(json::serialize(r[2].at("argv")), R"(["rollback","-n","default","web","3","--kube-context","fake-token"])");
  EXPECT_EQ(json::serialize(r[3].at("argv")), R"(["uninstall","-n","default","web","--kube-context","fake-token"])");
  for (const auto& run : r) EXPECT_EQ(run.at("KUBECONFIG").as_string(), kubeconfig.string());
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// In kubectl mode the stand-in changes the release secrets in the cluster with
// the KUBECONFIG and context it was given: what it did shows they arrived.
TEST_F(InvokeHelm, RollbackAndUninstallChangeTheClustersReleases) {
  load("[" + release_secret(1, "superseded") + "," + release_secret(2, "deployed") + "]");
  EXPECT_NE(shell("kubectl --context=fake-token get secret -n default sh.helm.release.v1.web.v2 "
                  "-o jsonpath='{.data.release}' | base64 -d | base64 -d | gunzip")
                .find(R"("version":"1.2.0")"),
            std::string::npos);
  dir.write("script.json", json::serialize(json::object{{"kubectl", true}}));
  const std::string list =
      R"(list_resources {"context":"fake-token","apiVersion":"helm/v1","kind":"Release","namespace":"default","fieldSelector":"","labelSelector":""})";
  auto a = invoke(R"(rollback_helm_release {"context":"fake-token","namespace":"default","name":"web","revision":1}
)" + list + "\n" + R"(uninstall_helm_release {"context":"fake-token","namespace":"default","name":"web"}
)" + list + "\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].at("value"), "Rollback was a success! Happy Helming!\n") << json::serialize(a[0]);
  const auto& releases = a[1].at("value").as_array();
  ASSERT_EQ(releases.size(), 1u) << json::serialize(a[1]);
  EXPECT_EQ(releases[0].at("version"), 3);
  EXPECT_EQ(releases[0].at("chart").at("metadata").at("version"), "1.1.0");
  EXPECT_EQ(releases[0].at("info").at("description"), "Rollback to 1");
  EXPECT_EQ(a[2].at("value"), "release \"web\" uninstalled\n") << json::serialize(a[2]);
  EXPECT_EQ(json::serialize(a[3].at("value")), "[]");
  EXPECT_EQ(kubectl("get secrets -n default -l owner=helm,name=web -o name"), "");
}

}  // namespace
}  // namespace tessaryn
