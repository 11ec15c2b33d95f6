// The metrics commands against the in-process fake API server, with the
// subscription clock in the test's hand.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <set>

#include "fakes/apiserver/api.hpp"
#include "state/metrics_cache.hpp"
#include "support/kube_support.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using namespace testing;
using std::chrono::seconds;

constexpr const char* kMetricsVersion = "metrics.k8s.io/v1beta1";

struct Use {
  std::string container, cpu, memory;
};

// An empty name and a null window leave their keys out of the record instead of writing an empty
// value. Tests use this for a pod that cannot be tracked by name and for a record that cannot be
// read.
json::object pod_metrics(const std::string& ns, const std::string& name, const std::vector<Use>& uses,
                         json::object labels = {}, const char* window = "30s") {
  json::object meta{{"namespace", ns}, {"labels", std::move(labels)}};
  if (!name.empty()) meta["name"] = name;
  json::array containers;
  for (const auto& u : uses)
    containers.push_back(json::object{{"name", u.container}, {"usage", {{"cpu", u.cpu}, {"memory", u.memory}}}});
  json::object o{{"apiVersion", kMetricsVersion},           {"kind", "PodMetrics"},   {"metadata", std::move(meta)},
                 {"timestamp", "2024-05-01T12:00:07Z"}, {"containers", containers}};
  if (window) o["window"] = window;
  return o;
}

// Takes the metadata whole, so that a test can identify a node by uid without giving it a name.
json::object node_metrics(json::object meta, const std::string& cpu, const std::string& memory) {
  return {{"apiVersion", kMetricsVersion},
          {"kind", "NodeMetrics"},
          {"metadata", std::move(meta)},
          {"timestamp", "2024-05-01T12:00:07Z"},
          {"window", "20.065s"},
          {"usage", {{"cpu", cpu}, {"memory", memory}}}};
}

// Gives each test its own fake server, app and metrics cache. Requests go through the app's
// commands as a client would send them, and the cache between the command and the server decides
// what a subscriber still has to be told. Tests change the server through fake.api() and the time
// through now, then read the answers with names() or message().
class MetricsFake : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  // An hour past the clock's epoch, so a test can step back behind an entry's creation and still
  // hold a time after the epoch.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  void SetUp() override {
    fake.start();
    // "x|fake" and "fake" are the same cluster; the bar tests keys built by joining texts.
    auto file = dir.write("config", fake_token_kubeconfig(fake, {"fake", "x|fake"}));
    app->state = state_with_kubeconfig(file);
    app->metrics = std::make_shared<MetricsCache>();
    // The lambda captures the fixture and not a time, so assigning now in a test takes effect at
    // the cache's next look at the clock.
    app->metrics->clock = [this] { return now; };
  }

  // A missing subscriber leaves subscriberId out altogether, which makes a one-off read. That
  // differs from passing an empty string, which counts as a subscriber.
  Answer pods(std::optional<std::string> subscriber, bool manual = false, std::string ns = "default",
              std::string context = "fake") {
    json::object args{{"context", context}, {"namespace", ns}, {"fieldSelector", ""}, {"manualRefresh", manual}};
    if (subscriber) args["subscriberId"] = *subscriber;
    return call(app, "fetch_pod_metrics", args);
  }
  Answer nodes(std::optional<std::string> subscriber) {
    json::object args{{"context", "fake"}, {"fieldSelector", ""}, {"manualRefresh", false}};
    if (subscriber) args["subscriberId"] = *subscriber;
    return call(app, "fetch_node_metrics", args);
  }
  // With the default empty namespace the command lists pods across all namespaces, and each
  // selector then picks its own namespace from that list.
  Answer controllers(json::array selectors, std::string ns = "") {
    return call(app, "fetch_controller_metrics",
                json::object{{"context", "fake"}, {"namespace", ns}, {"controllers", std::move(selectors)}});
  }
  // The ASSERT ends this helper and not the calling test, which runs on after a removal that
  // reports false.
  void remove_pod(const std::string& name) {
    ASSERT_TRUE(fake.api().remove_object(kMetricsVersion, "PodMetrics", "default", name));
  }

  // The names of the answer's records ("" for one without a name).
  static std::vector<std::string> names(const Answer& a) {
    // A rejected call is recorded as a failure here and then gives an empty list, since its value
    // is no array to walk through. The order of the answer is kept, so callers compare order as
    // well as content.
    EXPECT_TRUE(a.resolved) << write_json(a.value);
    std::vector<std::string> out;
    if (!a.value.is_array()) return out;
    for (const auto& r : a.value.as_array()) {
      const json::value* n = r.at("metadata").as_object().if_contains("name");
      out.push_back(n ? std::string(n->as_string()) : std::string());
    }
    return out;
  }
  static std::string message(const Answer& a) {
    EXPECT_FALSE(a.resolved) << write_json(a.value);
    // With the empty text a caller's search for a phrase fails as well, instead of this function
    // looking for a message inside a list of records.
    if (a.resolved) return "";
    // The shell's argument errors are a bare text, command errors an object.
    return std::string(a.value.is_string() ? a.value.as_string() : a.value.at("message").as_string());
  }
};

using Names = std::vector<std::string>;

TEST_F(MetricsFake, AbsentOrUnavailableGroupRejectsWithTheServersCode) {
  json::array one{json::object{{"id", "d"}, {"namespace", "default"}, {"matchLabels", {{"app", "web"}}}}};
  // Asks all three commands in a fixed order: pods, nodes, controllers. A call that resolves
  // counts as 0, so the comparison fails without looking for a code in a successful answer.
  auto codes = [&] {
    std::vector<std::uint64_t> out;
    for (const Answer& a : {pods("s"), nodes("s"), controllers(one)}) {
      EXPECT_FALSE(a.resolved) << write_json(a.value);
      out.push_back(a.resolved ? 0 : a.value.at("code").to_number<std::uint64_t>());
    }
    return out;
  };
  // Nothing has been loaded yet, and the group answers as absent.
  EXPECT_EQ(codes(), (std::vector<std::uint64_t>{404, 404, 404}));
  fake.api().load(pod_metrics("default", "web-1", {{"app", "1m", "1Mi"}}));
  fake.api().set_metrics_availability(fakes::MetricsAvailability::Unavailable);
  EXPECT_EQ(codes(), (std::vector<std::uint64_t>{503, 503, 503}));
  EXPECT_NE(message(pods(std::nullopt)).find("the server is currently unable to handle the request"), std::string::npos);
  fake.api().set_metrics_availability(fakes::MetricsAvailability::Absent);
  EXPECT_EQ(codes(), (std::vector<std::uint64_t>{404, 404, 404}));
  // The pod loaded earlier outlives both switches of availability, so it is listed again without
  // another load.
  fake.api().set_metrics_availability(fakes::MetricsAvailability::Available);
  EXPECT_EQ(names(pods(std::nullopt)), Names{"web-1"});

  // Every list carries the field selector, also the empty one.
  std::set<std::string> paths;
  for (const auto& e : fake.api().journal()) {
    EXPECT_NE(e.query.find("fieldSelector="), std::string::npos) << e.path << "?" << e.query;
    paths.insert(e.path);
  }
  // Repeated requests collapse in the set, so this holds the three distinct paths and rules out a
  // request to any other. The last path, without a namespace, comes from the controllers call.
  EXPECT_EQ(paths, (std::set<std::string>{"/apis/metrics.k8s.io/v1beta1/namespaces/default/pods",
                                          "/apis/metrics.k8s.io/v1beta1/nodes", "/apis/metrics.k8s.io/v1beta1/pods"}));
}

TEST_F(MetricsFake, RecordsAreWrittenInTheirOwnForm) {
  struct Case { const char* name; const char* window; const char* written; };
  // The names rise from a to f, the order in which the answer lists them, so the loop below can
  // match records to cases by index. Seconds are the largest unit written, hence 1h30m becomes
  // 5400s. A Greek mu is read, but the micro sign is written.
  const Case cases[] = {{"a", "1m30s", "90s"}, {"b", "1500us", "1.5ms"}, {"c", "250\u03bcs", "250\u00b5s"},
                        {"d", "0", "0ns"},     {"e", "-1.5s", "-1.5s"},  {"f", "1h30m", "5400s"}};
  for (const auto& c : cases) {
    auto o = pod_metrics("default", c.name, {{"app", "100500000n", "1.5Gi"}}, {}, c.window);
    o["timestamp"] = "2024-05-01T14:00:00.123+02:00";
    o["extra"] = json::object{{"ignored", true}};
    o["metadata"].as_object()["somethingNew"] = "dropped";
    fake.api().load(o);
  }
  auto a = pods(std::nullopt);
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  ASSERT_EQ(a.value.as_array().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& r = a.value.as_array()[i].as_object();
    std::vector<std::string> keys;
    for (const auto& kv : r) keys.emplace_back(kv.key());
    // Compared as a list, so the order of the keys is pinned along with the absence of "extra".
    EXPECT_EQ(keys, (Names{"metadata", "containers", "timestamp", "window"}));
    EXPECT_EQ(r.at("window"), cases[i].written) << cases[i].window;
    // 14:00:00.123 at +02:00 is moved to UTC and loses its fraction, giving 12:00:00Z.
    EXPECT_EQ(r.at("timestamp"), "2024-05-01T12:00:00Z");
    EXPECT_FALSE(r.at("metadata").as_object().contains("somethingNew"));
    EXPECT_EQ(r.at("metadata").at("name"), cases[i].name);
    // Quantities keep the text the server sent; they are not brought to a common unit in this
    // form.
    EXPECT_EQ(r.at("containers"), json::parse(R"([{"name":"app","usage":{"cpu":"100500000n","memory":"1.5Gi"}}])"));
  }
}

// Follows one subscriber through a series of listings. Each call's answer depends on what the
// calls before it left in the subscriber's memory, so the steps cannot be reordered.
TEST_F(MetricsFake, SubscriberReceivesOnlyWhatMovedPastTheThresholds) {
  auto load = [&](const std::string& name, std::vector<Use> uses) { fake.api().load(pod_metrics("default", name, uses)); };
  load("cpu", {{"app", "100m", "1000Ki"}});
  load("small-cpu", {{"app", "100m", "1000Ki"}});
  load("mem", {{"app", "100m", "1000Ki"}});
  load("renamed", {{"app", "100m", "1000Ki"}});
  load("", {{"app", "100m", "1000Ki"}});  // no name: answered every time
  // The first call answers all five, in name order and not in the order of loading, with the
  // nameless record first.
  EXPECT_EQ(names(pods("s")), (Names{"", "cpu", "mem", "renamed", "small-cpu"}));
  EXPECT_EQ(names(pods("s")), Names{""});

  // From 100m and 1000Ki held: 102m is a move of 2m and is sent, 100500000n is 100.5m and is not.
  // 2023Ki is 1023Ki more and stays back, while the 2024Ki loaded later is exactly 1024Ki more and
  // goes out. A renamed container is sent although its amounts are equal.
  load("cpu", {{"app", "102m", "1000Ki"}});
  load("small-cpu", {{"app", "100500000n", "1000Ki"}});
  load("mem", {{"app", "100m", "2023Ki"}});
  load("renamed", {{"main", "100m", "1000Ki"}});
  EXPECT_EQ(names(pods("s")), (Names{"", "cpu", "renamed"}));
  // Compared with what the subscriber holds (1000Ki), not with the last listing.
  load("mem", {{"app", "100m", "2024Ki"}});
  EXPECT_EQ(names(pods("s")), (Names{"", "mem"}));

  remove_pod("cpu");
  // This listing without the pod is what makes the subscriber forget it. When the pod returns
  // below with the same 102m it is therefore answered as new; without this call it would count as
  // unchanged.
  EXPECT_EQ(names(pods("s")), Names{""});
  load("cpu", {{"app", "102m", "1000Ki"}});
  EXPECT_EQ(names(pods("s")), (Names{"", "cpu"}));

  // A one-off read answers everything and leaves the memory alone, also when refreshing.
  EXPECT_EQ(names(pods(std::nullopt)).size(), 5u);
  EXPECT_EQ(names(pods(std::nullopt, true)).size(), 5u);
  EXPECT_EQ(names(pods("s")), Names{""});
  // A refresh by a subscriber answers everything and also renews its memory, so the plain call
  // after it has just the nameless record to send.
  EXPECT_EQ(names(pods("s", true)).size(), 5u);
  EXPECT_EQ(names(pods("s")), Names{""});

  // The empty id is a subscriber of its own.
  EXPECT_EQ(names(pods("")).size(), 5u);
  EXPECT_EQ(names(pods("")), Names{""});
}

TEST_F(MetricsFake, SubscriptionsDifferByEachArgumentNotByTheirJoinedText) {
  fake.api().load(pod_metrics("default", "web-1", {{"app", "1m", "1Mi"}}));
  // Joined with "|" both read "s|x|fake|default|".
  EXPECT_EQ(names(pods("s|x", false, "default", "fake")), Names{"web-1"});
  // Under a joined key this call would find the entry made by the call before it and answer
  // nothing.
  EXPECT_EQ(names(pods("s", false, "default", "x|fake")), Names{"web-1"});
  EXPECT_EQ(names(pods("s", false, "default", "x|fake")), Names{});
}

// Time moves by assigning now, and the first call's time is kept in created so that the ages are
// exact: 299 s still holds the entry, 300 s does not.
TEST_F(MetricsFake, SubscriptionsAgeOutAfterFiveMinutes) {
  fake.api().load(pod_metrics("default", "web-1", {{"app", "1m", "1Mi"}}));
  const auto created = now;
  EXPECT_EQ(names(pods("s")), Names{"web-1"});
  now = created - seconds(10);  // a clock behind the entry keeps it
  EXPECT_EQ(names(pods("s")), Names{});
  now = created + seconds(299);
  EXPECT_EQ(names(pods("s")), Names{});
  // Not refreshed by the calls since: aged out at 300 s after its creation.
  now = created + seconds(300);
  // The aged entry is replaced by one created at this moment, which is why everything is answered
  // once and then nothing.
  EXPECT_EQ(names(pods("s")), Names{"web-1"});
  EXPECT_EQ(names(pods("s")), Names{});
  // The purge of one subscriber's call removes every aged entry; the nodes have their own.
  now += seconds(300);
  EXPECT_EQ(names(pods("other")), Names{"web-1"});
  // The call by "other" came when the entry of "s" was again 300 s old, so "other" alone is left.
  // Two would mean that a purge looks at the caller's entry and no further.
  EXPECT_EQ(app->metrics->pods.value.size(), 1u);
}

TEST_F(MetricsFake, AnUnreadableRecordFailsTheCallAndKeepsTheMemory) {
  fake.api().load(pod_metrics("default", "web-1", {{"app", "1m", "1Mi"}}));
  EXPECT_EQ(names(pods("s")), Names{"web-1"});
  // The null window leaves the key out. Loading the same name again further down replaces this
  // record, which turns the error from a missing field into an invalid duration.
  fake.api().load(pod_metrics("default", "broken", {{"app", "1m", "1Mi"}}, {}, nullptr));
  EXPECT_NE(message(pods("s")).find("missing field `window`"), std::string::npos);
  fake.api().load(pod_metrics("default", "broken", {{"app", "1m", "1Mi"}}, {}, "forever"));
  EXPECT_NE(message(pods("s")).find("invalid duration: 'forever'"), std::string::npos);
  remove_pod("broken");
  // web-1 was readable during both failed calls, yet neither sent it nor touched what the
  // subscriber holds, so there is nothing new to answer now.
  EXPECT_EQ(names(pods("s")), Names{});
}

// A node without a name is still remembered by its uid, so the second call is empty. A pod record
// with no name, as loaded in the threshold test, comes back at every call instead.
TEST_F(MetricsFake, NodesAreTrackedByNameElseUid) {
  fake.api().load(node_metrics({{"name", "node-a"}}, "1", "1Gi"));
  fake.api().load(node_metrics({{"uid", "u-1"}}, "1", "1Gi"));
  EXPECT_EQ(names(nodes("s")), (Names{"", "node-a"}));
  EXPECT_EQ(names(nodes("s")), Names{});
  // Half a core more is well past the CPU threshold, so this node alone is answered and node-a is
  // not.
  fake.api().load(node_metrics({{"uid", "u-1"}}, "1500m", "1Gi"));
  auto a = nodes("s");
  EXPECT_EQ(names(a), Names{""});
  EXPECT_EQ(a.value.at(0).at("usage"), json::parse(R"({"cpu":"1500m","memory":"1Gi"})"));
  EXPECT_EQ(a.value.at(0).at("window"), "20.065s");
  EXPECT_EQ(names(nodes("s")), Names{});
}

// A list asks for the usage alone: the same records by the same rules, each
// as its names and amounts, the amounts in the UI's units where the text reads
// plainly and else the text itself.
TEST_F(MetricsFake, CompactAnswersCarryTheUsageAlone) {
  // The blank before 5m and the exponent in 1e3 are forms that stay text in the answer, next to a
  // container whose amounts become numbers.
  fake.api().load(pod_metrics("default", "web-1", {{"app", "250m", "64Mi"}, {"side", " 5m", "1e3"}}));
  fake.api().load(pod_metrics("default", "", {{"app", "100500000n", "1.5Gi"}}));
  fake.api().load(node_metrics({{"name", "node-a"}}, "1.5", "2Gi"));
  auto compact = [&](const char* command, std::optional<std::string> subscriber) {
    json::object args{{"context", "fake"}, {"namespace", "default"}, {"fieldSelector", ""}, {"manualRefresh", false}, {"compact", true}};
    if (subscriber) args["subscriberId"] = *subscriber;
    auto a = call(app, command, args);
    EXPECT_TRUE(a.resolved) << write_json(a.value);
    return a.value;
  };
  // A pod row is namespace, name, then container, millicores and KiB for each container in turn; a
  // node row is name, millicores, KiB. 100500000n is 100.5m and becomes 101, and 1.5Gi is 1.5
  // times 1048576, or 1572864.
  const auto both = json::parse(R"([["default","","app",101,1572864],["default","web-1","app",250,65536,"side"," 5m","1e3"]])");
  EXPECT_EQ(compact("fetch_pod_metrics", std::nullopt), both);
  EXPECT_EQ(compact("fetch_pod_metrics", "s"), both);
  // The compact form follows the same subscriber rules: web-1 is unchanged and left out, while the
  // nameless pod is sent again.
  EXPECT_EQ(compact("fetch_pod_metrics", "s"), json::parse(R"([["default","","app",101,1572864]])"));
  EXPECT_EQ(compact("fetch_node_metrics", "s"), json::parse(R"([["node-a",1500,2097152]])"));
  EXPECT_EQ(compact("fetch_node_metrics", "s"), json::array{});
}

TEST_F(MetricsFake, ControllerTotalsPerContainerName) {
  json::object web{{"app", "web"}, {"tier", "front"}};
  // For the selector "web" the app containers of web-1 and web-2 add up to 500 millicores and 2048
  // KiB, and proxy exists in web-1 alone. The pod with another tier and the pod of the same name
  // in another namespace must not count.
  fake.api().load(pod_metrics("default", "web-1", {{"app", "250m", "1024Ki"}, {"proxy", "1", "1Mi"}}, web));
  fake.api().load(pod_metrics("default", "web-2", {{"app", "250m", "1024Ki"}}, web));
  fake.api().load(pod_metrics("default", "web-other-tier", {{"app", "250m", "1024Ki"}}, {{"app", "web"}, {"tier", "back"}}));
  fake.api().load(pod_metrics("other", "web-1", {{"app", "250m", "1024Ki"}}, web));
  // These amounts fall between whole units: 1500000n is 1.5m and gives 2, 2500u is 2.5m and gives
  // 3, 1G is 976562.5 KiB and gives 976563, and 512 bytes are half a KiB and give 1.
  fake.api().load(pod_metrics("default", "quantities", {{"a", "1500000n", "1G"}, {"b", "2500u", "512"}}, {{"q", "1"}}));
  auto selector = [](const char* id, const char* ns, json::object labels) {
    return json::object{{"id", id}, {"namespace", ns}, {"matchLabels", std::move(labels)}};
  };
  // A selector may be an object or an array of id, namespace and labels. One that matches no pod,
  // or has no labels at all, leaves its id out of the answer. Of two with the same id the later
  // match replaces the earlier one, as with "again", but a later one without a match leaves it
  // standing, as with "kept".
  auto a = controllers({selector("web", "default", web), selector("q", "default", {{"q", "1"}}),
                        json::array{"other-web", "other", json::object{{"app", "web"}}},
                        selector("none", "default", {{"app", "db"}}), selector("empty", "default", {}),
                        selector("again", "default", {{"q", "1"}}), selector("again", "default", web),
                        selector("kept", "default", web), selector("kept", "default", {{"app", "db"}})});
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  EXPECT_EQ(a.value, json::parse(R"({
    "web": {"app": {"cpuUsage": 500.0, "memoryUsage": 2048.0}, "proxy": {"cpuUsage": 1000.0, "memoryUsage": 1024.0}},
    "q": {"a": {"cpuUsage": 2.0, "memoryUsage": 976563.0}, "b": {"cpuUsage": 3.0, "memoryUsage": 1.0}},
    "other-web": {"app": {"cpuUsage": 250.0, "memoryUsage": 1024.0}},
    "again": {"app": {"cpuUsage": 500.0, "memoryUsage": 2048.0}, "proxy": {"cpuUsage": 1000.0, "memoryUsage": 1024.0}},
    "kept": {"app": {"cpuUsage": 500.0, "memoryUsage": 2048.0}, "proxy": {"cpuUsage": 1000.0, "memoryUsage": 1024.0}}
  })"));
  // No selectors is a valid request and gives an empty object, not an error.
  auto empty = controllers({});
  EXPECT_TRUE(empty.resolved);
  EXPECT_EQ(empty.value, json::object{});
  // One namespace listed: the other namespace's pods are not there to count.
  auto one = controllers({selector("other-web", "other", web)}, "default");
  EXPECT_EQ(one.value, json::object{});
}

TEST_F(MetricsFake, MalformedControllerSelectorsRejectBeforeAnyRequest) {
  fake.api().load(pod_metrics("default", "web-1", {{"app", "1m", "1Mi"}}));
  // Cleared so that the empty journal at the end speaks for the malformed calls alone.
  fake.api().clear_journal();
  struct Case { json::value element; const char* says; };
  // The array form must have exactly three elements, so two and four are both refused, each with
  // its own text. An object lacking a key and a value of another type are refused as well.
  const Case cases[] = {{json::array{"id", "default"}, "struct ControllerSelector with 3 elements"},
                        {json::array{"id", "default", json::object{}, 1}, "fewer elements in array"},
                        {json::object{{"id", "x"}, {"namespace", ""}}, "missing field `matchLabels`"},
                        {json::value(5), "struct ControllerSelector"}};
  for (const auto& c : cases) {
    auto a = controllers({c.element});
    EXPECT_NE(message(a).find(c.says), std::string::npos) << write_json(a.value);
  }
  EXPECT_TRUE(fake.api().journal().empty());
}

}  // namespace
}  // namespace tessaryn
