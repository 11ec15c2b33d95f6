// The context list agrees with kubectl on the same kubeconfig files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "k8s/context.hpp"
#include "platform/process/process.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

const fs::path kPeer = fs::path(TESSARYN_TEST_DATA) / "kubeconfig" / "peer";
// A fixed path rather than a PATH lookup, so the skip check in SetUp and the runs use the same
// binary.
constexpr const char* kKubectl = "/usr/bin/kubectl";

// Joins the full paths with ":", the list separator of KUBECONFIG on Unix; {"a", "b"} gives
// "<peer>/a:<peer>/b". The order counts, because the first file to define an entry wins in a
// merge.
std::string kubeconfig_value(std::initializer_list<const char*> names) {
  std::string v;
  for (const char* n : names) v += (v.empty() ? "" : ":") + (kPeer / n).string();
  return v;
}

std::string kubectl(const std::string& kubeconfig, std::vector<std::string> args) {
  process::SpawnOptions opts;
  opts.argv = {kKubectl};
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  // kubectl reads the same list of files that is handed to our own loader, which is what makes the
  // two results comparable.
  opts.env_set = {{"KUBECONFIG", kubeconfig}};
  process::Output out;
  auto failure = process::run(opts, std::chrono::seconds(60), out);
  // Two separate checks: the process could be started and finished within 60 seconds, and kubectl
  // itself exited with success.
  EXPECT_FALSE(failure) << (failure ? failure->message : "");
  EXPECT_TRUE(out.status.success()) << out.err;
  return out.out;
}

// Empty lines are dropped, so an output without any names gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// The files reach list_contexts through the load callback, as one location made from the whole
// KUBECONFIG value; the other locations stay empty. merge selects whether the files are joined
// into one document or kept apart.
std::vector<ContextEntry> our_contexts(const std::string& kubeconfig, bool merge) {
  ConfigLocations locations;
  auto load = [&] {
    std::vector<ConfigLocation> out;
    out.push_back(load_env_location("KUBECONFIG", kubeconfig, merge));
    return out;
  };
  return list_contexts(locations, load, std::nullopt);
}

// A context may lack a namespace and a user may lack an exec section. Absent and non-text members
// both become "", matching the value_or("") on our side.
std::string text_or_empty(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

class KubectlAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running.
    if (::access(kKubectl, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed";
  }
};

TEST_F(KubectlAgreement, MergedContextsClustersAndUsers) {
  const auto value = kubeconfig_value({"one.yaml", "two.yaml", "three.yaml"});
  auto view = json::parse(kubectl(value, {"config", "view", "--merge", "-o", "json"}));

  // kubectl's view of each context, with the server of its cluster.
  std::map<std::string, std::string> servers;
  // Contexts refer to clusters and users by name, so both are indexed first and looked up while
  // the lines are built below.
  for (const auto& c : view.at("clusters").as_array())
    servers[std::string(c.at("name").as_string())] = text_or_empty(c.at("cluster").as_object(), "server");
  std::map<std::string, std::string> commands;
  for (const auto& u : view.at("users").as_array())
    if (const auto* exec = u.at("user").as_object().if_contains("exec"))
      commands[std::string(u.at("name").as_string())] = text_or_empty(exec->as_object(), "command");
  std::vector<std::string> expected;
  for (const auto& c : view.at("contexts").as_array()) {
    const auto& ctx = c.at("context").as_object();
    auto cluster = text_or_empty(ctx, "cluster");
    auto user = text_or_empty(ctx, "user");
    // One text line per context puts every compared field into a single equality, and a mismatch
    // prints readably. The format must stay identical to the one built for our own entries.
    expected.push_back(std::string(c.at("name").as_string()) + " cluster=" + cluster + " user=" + user +
                       " namespace=" + text_or_empty(ctx, "namespace") + " server=" + servers[cluster] +
                       " exec=" + commands[user]);
  }

  std::vector<std::string> ours;
  for (const auto& e : our_contexts(value, true))
    ours.push_back(e.name + " cluster=" + e.cluster + " user=" + e.user + " namespace=" + e.namespace_.value_or("") +
                   " server=" + e.api_url + " exec=" + e.exec_command.value_or(""));
  std::sort(ours.begin(), ours.end());  // kubectl lists by name
  EXPECT_EQ(ours, expected);
  // Guards against an agreement of two empty or shortened lists.
  EXPECT_EQ(ours.size(), 5u);

  // The merged document holds the clusters and users kubectl shows, first definition first.
  auto loc = load_env_location("KUBECONFIG", value, true);
  // Stops the test here, since the next line dereferences the pointer.
  ASSERT_NE(loc.documents(), nullptr);
  const auto& merged = loc.documents()->at(0);
  std::map<std::string, std::string> our_servers;
  // An entry without a cluster body or server counts as an empty server, as on the kubectl side.
  for (const auto& c : merged.clusters) our_servers[c.name] = c.cluster ? c.cluster->server.value_or("") : "";
  EXPECT_EQ(our_servers, servers);
  std::vector<std::string> user_names, kubectl_users;
  for (const auto& u : merged.users) user_names.push_back(u.name);
  for (const auto& u : view.at("users").as_array()) kubectl_users.emplace_back(u.at("name").as_string());
  // Only our names are sorted; kubectl's list is expected to arrive in name order.
  std::sort(user_names.begin(), user_names.end());
  EXPECT_EQ(user_names, kubectl_users);

  EXPECT_EQ(lines(kubectl(value, {"config", "get-contexts", "-o", "name"})),
            (std::vector<std::string>{"alpha", "beta", "delta", "gamma", "shared"}));
}

TEST_F(KubectlAgreement, UnmergedContextNamesAndOrder) {
  const auto value = kubeconfig_value({"apart-1.yaml", "apart-2.yaml"});
  std::vector<std::string> ours;
  for (const auto& e : our_contexts(value, false)) ours.push_back(e.name);
  // No sorting here: our order itself has to equal the one kubectl prints.
  EXPECT_EQ(ours, lines(kubectl(value, {"config", "get-contexts", "-o", "name"})));
  EXPECT_EQ(ours.size(), 3u);
}

}  // namespace
}  // namespace tessaryn
