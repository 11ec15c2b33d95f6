/*
 * Checks how the number of nodes in use is found from three sources: the Node column of a pod
 * table, the distinct spec.nodeName values of a pod list, and node_count, which asks a cluster.
 * The first two are pure functions over text or JSON that tell "no answer" from a count of zero.
 * The cluster tests run node_count against a fake API server and share one cache within a test, so
 * the order of their calls matters: a later call may be served from what an earlier one stored.
 */
#include "k8s/node_count.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "k8s/pod_node_scan.hpp"
#include "state/node_count_cache.hpp"
#include "support/kube_support.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

using namespace tessaryn::testing;

TEST(NodeCount, PodTableColumn) {
  auto table = json::parse(R"({"columnDefinitions":[{"name":"Name"},{"name":"Node"}],"rows":[
    {"cells":["a","n1"]},{"cells":["b","n1"]},{"cells":["c","n2"]},{"cells":["d","<none>"]},{"cells":["e",""]},
    {"cells":["f"]},{"cells":["g",5]},{"cells":["h",null]}]})");
  EXPECT_EQ(count_table_nodes(table), 2u);
  // The column name is matched by case, so "node" is no Node column and there is no answer, while
  // a Node column without rows is a real count of 0.
  EXPECT_FALSE(count_table_nodes(json::parse(R"({"columnDefinitions":[{"name":"node"}],"rows":[]})")));
  EXPECT_EQ(count_table_nodes(json::parse(R"({"columnDefinitions":[{"name":"Node"}],"rows":[]})")), 0u);
  EXPECT_FALSE(count_table_nodes(json::parse(R"({"rows":[]})")));
}

TEST(NodeCount, PodListNames) {
  const std::string list = R"({"kind":"PodList","items":[{"spec":{"nodeName":"n1"}},{"spec":{"nodeName":"n1"}},
    {"metadata":{"labels":{"nodeName":"n9"}},"spec":{"nodeName":"n1","containers":[{"nodeName":"n8"}]}},
    {},{"spec":null},{"spec":{"nodeName":null}},{"spec":{"nodeName":""}},{"spec":{"nodeName":"n2\u0033"}}]})";
  // The names are n1, three times, and n23, whose last digit is written as a JSON escape. The
  // nodeName under labels and the one inside a container are at other depths and must not count.
  EXPECT_EQ(count_pod_list_nodes(list), 2u);
  // Fed a byte at a time, as a slow answer arrives: names split across reads still count once.
  PodNodeScan scan;
  for (char c : list) ASSERT_TRUE(scan.write(std::string_view(&c, 1)));
  EXPECT_EQ(scan.finish(), 2u);

  // Wrong types, trailing text, a list cut short and a document that is not an object give no
  // answer at all, not the count so far.
  for (std::string bad : {R"({"kind":"Status"})", R"({"items":null})", R"({"items":[1]})", R"({"items":[{"spec":"x"}]})",
                          R"({"items":[{"spec":{"nodeName":5}}]})", R"({"items":[]})" "x", R"({"items":[)", "[]"})
    EXPECT_FALSE(count_pod_list_nodes(bad)) << bad;
  EXPECT_EQ(count_pod_list_nodes(R"({"items":[]})"), 0u);
}

class NodeCountCluster : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::shared_ptr<TessarynState> state;
  NodeCountCache cache;
  void SetUp() override {
    fake.start();
    auto file = dir.write("config", fake_token_kubeconfig(fake, {"ctx"}));
    state = state_with_kubeconfig(file);
    fake.api().load(json::parse(R"([
      {"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}},
      {"apiVersion":"v1","kind":"Node","metadata":{"name":"n2"}},
      {"apiVersion":"v1","kind":"Node","metadata":{"name":"n3"}},
      {"apiVersion":"v1","kind":"Pod","metadata":{"name":"p1","namespace":"a"},"spec":{"nodeName":"n1"}},
      {"apiVersion":"v1","kind":"Pod","metadata":{"name":"p2","namespace":"b"},"spec":{"nodeName":"n1"}}])"));
  }
  // Runs the lookup to its end. The cache is a member of the fixture, so it lasts across the calls
  // of one test and starts empty in the next.
  Expected<std::uint32_t, CommandError> count(std::string ctx = "ctx") { return on_runtime(node_count(ctx, *state, cache)); }
};

TEST_F(NodeCountCluster, NodeListThenReuse) {
  EXPECT_EQ(*count(), 3u);
  fake.api().load(json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n4"}})"));
  EXPECT_EQ(*count(), 3u);  // reused: no request
  // Moves the stored time back so that the entry ages without waiting.
  cache.node_counts.lock("x")->at("ctx").stored -= std::chrono::hours(8);
  EXPECT_EQ(*count(), 4u);  // exactly eight hours old is stale
}

TEST_F(NodeCountCluster, FallsBackToPodsAndReportsTheNodeListError) {
  fakes::Fault nodes;
  nodes.path = "/api/v1/nodes";
  nodes.status = 403;
  nodes.message = "nodes is forbidden";
  fake.api().add_fault(nodes);
  // Both pods are on n1, so the answer is 1. The cluster has three nodes, which makes the two
  // sources easy to tell apart.
  EXPECT_EQ(*count(), 1u);  // from the pods
  fakes::Fault pods;
  pods.path = "/api/v1/pods";
  pods.status = 500;
  fake.api().add_fault(pods);
  // Drops the count just obtained from the pods, so that the next call has to ask the server
  // again.
  cache.node_counts.lock("x")->clear();
  auto r = count();
  ASSERT_FALSE(r);
  // With both requests failing, the caller gets the 403 of the node list and not the 500 of the
  // pod list.
  EXPECT_EQ(r.error().code, 403);
  EXPECT_FALSE(count("nowhere"));
}

}  // namespace
}  // namespace tessaryn
