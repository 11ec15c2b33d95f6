// A watcher run by tessaryn-invoke against the fake-apiserver binary, with
// changes made through the fake's control endpoint while it runs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "base/codec.hpp"
#include "base/json.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "support/kube_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Watches Pods through tessaryn-invoke while a second thread changes them on a fake API server,
// and checks the order of the channel messages. The fixture takes the server's address, token and
// certificate from the kubeconfig that the fake provides. With them, curl reaches the control
// endpoint, to make changes and to read the journal. The thread waits for the watch request to
// appear in the journal before it changes anything; otherwise the changes could be part of the
// first listing.
class InvokeWatch : public ::testing::Test {
 protected:
  TempDir dir;
  TempHome home;
  std::unique_ptr<FakeApiserverProcess> fake;
  std::string server, token;
  fs::path ca;

  void SetUp() override {
    fake = std::make_unique<FakeApiserverProcess>(dir / "fake.yaml");
    // std::get throws if the file could not be read as a kubeconfig, so setup fails here and not
    // later on.
    auto doc = std::get<kube::Kubeconfig>(kube::read_kubeconfig_file(dir / "fake.yaml"));
    server = *doc.clusters[0].cluster->server;
    token = *kube::find_user(doc, "fake-token")->user->token;
    // curl wants the certificate authority as a file, and the kubeconfig holds it as base64 text.
    ca = dir.write("ca.pem", base64_decode(*doc.clusters[0].cluster->certificate_authority_data).value_or(""));
  }

  // POST to the fake's control endpoint.
  int control(const std::string& path, const std::string& body) {
    // With -f curl exits with an error on an HTTP status of 400 or above, so 0 means the server
    // accepted the change.
    auto r = run_tool({"/usr/bin/curl", "-sf", "--cacert", ca.string(), "-H", "Authorization: Bearer " + token, "-H",
                       "Content-Type: application/json", "-d", body, server + path},
                      {});
    return r.exit_code;
  }
  // The requests the fake has had, as its control endpoint lists them.
  std::string journal() {
    return run_tool({"/usr/bin/curl", "-sf", "--cacert", ca.string(), "-H", "Authorization: Bearer " + token,
                     server + "/_fake/journal"},
                    {})
        .out;
  }
};

TEST_F(InvokeWatch, ChangesArriveOnTheChannel) {
  ASSERT_EQ(control("/_fake/objects", R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"first","namespace":"default"}})"), 0);
  // -1 marks a change that was never tried, as 0 is curl's success.
  int added = -1, deleted = -1;
  // run_tool holds this thread until the tool exits, so the changes need a thread of their own.
  std::thread changes([&] {
    // The changes come once the watch is open, however long the tool takes to get there.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // After 20 seconds the loop gives up and makes the changes anyway, so the join below cannot
    // wait forever.
    while (journal().find("watch=true") == std::string::npos && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    added = control("/_fake/objects", R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"second","namespace":"default"}})");
    deleted = control("/_fake/watch/delete", R"({"apiVersion":"v1","kind":"Pod","namespace":"default","name":"first"})");
  });
  auto env = home.env();
  env["KUBECONFIG"] = (dir / "fake.yaml").string();
  env["SHELL"] = "/bin/true";
  auto r = run_tool({TESSARYN_INVOKE_BIN, "--timeout", "20"}, env,
                    "list_contexts {}\n"
                    "start_watcher {\"id\":\"w\",\"context\":\"fake-token\",\"apiVersion\":\"v1\",\"kind\":\"Pod\","
                    "\"namespace\":\"default\",\"uidMap\":{},\"fieldSelector\":\"\",\"labelSelector\":\"\","
                    "\"onEvent\":\"$channel\"}\n"
                    "sleep 6\n"
                    "abort_watcher {\"id\":\"w\"}\n");
  // The thread writes both results without a lock; they may be read only after the join.
  changes.join();
  EXPECT_EQ(added, 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> actions;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    auto v = json::parse(line);
    // Answers and events share the output with channel messages and are passed over.
    if (v.at("kind") == "channel") actions.push_back(std::string(v.at("message").at("action").as_string()));
  }
  // The restart stands for the Pod that was there already, followed by the one added and the one
  // deleted.
  EXPECT_EQ(actions, (std::vector<std::string>{"restarted", "applied", "deleted"})) << r.out;
}

}  // namespace
}  // namespace tessaryn
