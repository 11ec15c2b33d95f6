// kubectl top, a real reader of the metrics API, against the same fake that
// the metrics commands read: its per-container figures are what our
// millicore and KiB readers make of the same quantities.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "k8s/metrics_quantity.hpp"
#include "support/kubectl.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

using testing::kubectl_path;

// Runs the kubectl program against a fake server and compares the table it prints with figures
// computed by cpu_to_millicores and memory_to_kib. A test loads objects, calls kubectl() and takes
// the output apart with rows(); the two as_kubectl helpers write our figures the way the table
// shows them.
class KubectlTop : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  testing::TempDir dir;
  std::string kubeconfig;
  int runs = 0;

  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so nothing later has to cope
    // with a missing program or a server that was never started.
    if (!std::filesystem::exists(kubectl_path)) GTEST_SKIP() << "kubectl is not installed at " << kubectl_path;
    fake.start();
    kubeconfig = (dir.path() / "kubeconfig").string();
    fake.write_kubeconfig(kubeconfig);
  }
  // Each run with a home of its own: no discovery cache outlives a switch of the group.
  process::Output kubectl(std::vector<std::string> args) {
    // The counter is raised before use, so the directories are home-1, home-2 and so on, and no
    // two runs of a test share one.
    auto home = dir.path() / ("home-" + std::to_string(++runs));
    std::filesystem::create_directories(home);
    return testing::run_kubectl(kubeconfig, home, std::move(args));
  }
  // The rows of a table printed by kubectl, split at blanks, without the heading.
  static std::vector<std::vector<std::string>> rows(const std::string& out) {
    std::vector<std::vector<std::string>> table;
    std::istringstream lines(out);
    std::string line;
    // Drops the heading unread. Empty output therefore gives an empty table and not an error.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> row;
      for (std::string w; words >> w;) row.push_back(w);
      if (!row.empty()) table.push_back(std::move(row));
    }
    return table;
  }
  static std::string as_kubectl_cpu(const std::string& q) { return fmt::format("{}m", cpu_to_millicores(q)); }
  static std::string as_kubectl_memory(const std::string& q) {
    // Whole MiB, rounded down: 5000Ki is 4.88 MiB and shows as 4Mi. Amounts such as 300Mi would
    // pass under any rounding, so the uneven ones carry the check.
    return fmt::format("{}Mi", std::floor(memory_to_kib(q) / 1024));
  }
};

TEST_F(KubectlTop, ContainerAndNodeFiguresMatchOurReaders) {
  struct Quantity { const char* container; const char* cpu; const char* memory; };
  // The forms metrics servers send, away from MiB boundaries.
  const Quantity quantities[] = {{"c-n", "123456789n", "5000Ki"},
                                 {"c-u", "2500u", "300Mi"},
                                 {"c-m", "250m", "123456789"},
                                 {"c-cores", "2", "1500Mi"}};
  json::array containers;
  for (const auto& q : quantities)
    containers.push_back(json::object{{"name", q.container}, {"usage", {{"cpu", q.cpu}, {"memory", q.memory}}}});
  // The Node object is loaded beside its NodeMetrics because the percentages need the node's
  // allocatable, which is no part of the metrics record.
  fake.api().load(json::array{
      json::object{{"apiVersion", "metrics.k8s.io/v1beta1"},
                   {"kind", "PodMetrics"},
                   {"metadata", {{"name", "web-1"}, {"namespace", "default"}}},
                   {"timestamp", "2024-05-01T12:00:07Z"},
                   {"window", "30s"},
                   {"containers", containers}},
      json::object{{"apiVersion", "v1"}, {"kind", "Node"}, {"metadata", {{"name", "node-a"}}}},
      json::object{{"apiVersion", "metrics.k8s.io/v1beta1"},
                   {"kind", "NodeMetrics"},
                   {"metadata", {{"name", "node-a"}}},
                   {"timestamp", "2024-05-01T12:00:07Z"},
                   {"window", "30s"},
                   {"usage", {{"cpu", "1500m"}, {"memory", "4500Mi"}}}}});

  auto pods = kubectl({"top", "pod", "--containers", "-n", "default"});
  ASSERT_TRUE(pods.status.success()) << pods.err;
  std::vector<std::vector<std::string>> expected;
  for (const auto& q : quantities) expected.push_back({"web-1", q.container, as_kubectl_cpu(q.cpu), as_kubectl_memory(q.memory)});
  // Both tables are sorted before the comparison, so the order in which kubectl prints containers
  // does not matter.
  std::sort(expected.begin(), expected.end());
  auto got = rows(pods.out);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << pods.out;

  // The node reports the allocatable of a small machine (4 cores, 16Gi), which the percentages use.
  auto nodes = kubectl({"top", "node"});
  ASSERT_TRUE(nodes.status.success()) << nodes.err;
  // 1500m of 4000m is 37.5% and 4500Mi of 16384Mi is about 27.5%; both percentages are cut, not
  // rounded.
  EXPECT_EQ(rows(nodes.out), (std::vector<std::vector<std::string>>{
                                 {"node-a", as_kubectl_cpu("1500m"), "37%", as_kubectl_memory("4500Mi"), "27%"}}))
      << nodes.out;
}

// Tells two failures apart. With nothing loaded the group is absent and kubectl reports that there
// is no metrics API. Once the group is switched to unavailable, kubectl passes on the server's own
// message instead. The second run must not reuse what the first one discovered.
TEST_F(KubectlTop, AbsentGroupIsNoMetricsApi) {
  auto pods = kubectl({"top", "pod", "-n", "default"});
  EXPECT_FALSE(pods.status.success());
  EXPECT_NE(pods.err.find("Metrics API not available"), std::string::npos) << pods.err;
  fake.api().load(json::object{{"apiVersion", "metrics.k8s.io/v1beta1"},
                               {"kind", "NodeMetrics"},
                               {"metadata", {{"name", "node-a"}}},
                               {"timestamp", "2024-05-01T12:00:07Z"},
                               {"window", "30s"},
                               {"usage", {{"cpu", "1"}, {"memory", "1Gi"}}}});
  fake.api().set_metrics_availability(fakes::MetricsAvailability::Unavailable);
  auto down = kubectl({"top", "node"});
  EXPECT_FALSE(down.status.success());
  EXPECT_NE(down.err.find("the server is currently unable to handle the request"), std::string::npos) << down.err;
}

}  // namespace
}  // namespace tessaryn
