// The demo cluster (tests/fakes/demo/cluster.json) as the fake serves it: the
// kinds and states a newcomer is shown, metrics that match their pods, a Helm
// release the application decodes, logs of both forms; and the "$now" instants
// that keep a stored cluster recent.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/json_read.hpp"
#include "base/rfc3339.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/seed.hpp"
#include "fakes/apiserver/server.hpp"
#include "k8s/helm_release.hpp"
#include "support/fake_control.hpp"

namespace tessaryn::fakes {
namespace {

using namespace std::chrono;

json::value demo_document() {
  // The path is a macro set by the build. Stream-buffer iterators copy the file byte for byte,
  // whitespace included, and the extra parentheses around the first one keep the line from being
  // parsed as a function declaration.
  std::ifstream in(TESSARYN_DEMO_CLUSTER);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return read_json(text);
}

TEST(FakeSeed, NowTextsBecomeInstantsBeforeNow) {
  // A fixed instant makes the expected texts exact. Noon on the first of March lets the hour and
  // day cases cross a month end: 13 hours earlier is 23:00 on 28 February, as 2026 is not a leap
  // year.
  auto now = sys_days{2026y / 3 / 1} + 12h;
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"$now", "2026-03-01T12:00:00Z"},
      {"$now-90s", "2026-03-01T11:58:30Z"},
      {"$now-5m", "2026-03-01T11:55:00Z"},
      {"$now-13h", "2026-02-28T23:00:00Z"},
      {"$now-2d", "2026-02-27T12:00:00Z"},
      {"$now-0s", "2026-03-01T12:00:00Z"},
      // Texts that only look alike stay as they are.
      {"$now-5", "$now-5"},
      {"$now-5w", "$now-5w"},
      {"$now+5m", "$now+5m"},
      {"$now-m", "$now-m"},
      {"$nowish", "$nowish"},
      {"at $now", "at $now"},
      {"WHERE id = $1", "WHERE id = $1"},
  };
  for (const auto& c : cases) {
    // The same text is placed at three depths: directly in the object, in an array, and in an
    // object inside that array. The replacement therefore has to descend through both kinds of
    // container. The number under "n" must come through untouched.
    json::value doc = json::object{{"a", json::array{json::object{{"deep", c.text}}, c.text}}, {"b", c.text}, {"n", 5}};
    json::value out = with_instants(doc, now);
    EXPECT_EQ(out.at("b"), c.want) << c.text;
    EXPECT_EQ(out.at("a").at(1), c.want) << c.text;
    EXPECT_EQ(out.at("a").at(0).at("deep"), c.want) << c.text;
    EXPECT_EQ(out.at("n"), 5);
  }
}

// The stored cluster is seeded again for each test, since gtest builds a new fixture and with it a
// new fake. No test sees what another one left behind.
class DemoCluster : public ::testing::Test {
 protected:
  FakeApiServer fake;  // not started: requests go to the handler

  void SetUp() override { fake.api().seed(demo_document()); }

  Reply send(const std::string& target) { return testing::fake_request(fake, "GET", target); }
  // A failed request is recorded as a test failure but does not stop the test: the caller gets an
  // empty array, so an error body is never searched for "items". Callers whose loops would pass on
  // an empty list check for that themselves.
  json::array items(const std::string& collection) {
    Reply r = send(collection);
    EXPECT_EQ(r.status, 200u) << collection << ": " << r.body;
    return r.status == 200 ? json::parse(r.body).at("items").as_array() : json::array{};
  }
  static std::string name_of(const json::value& o) { return std::string(o.at("metadata").at("name").as_string()); }
};

// What the pod list shows as a pod's status: a waiting or terminated reason, else its phase.
std::string shown_status(const json::value& pod) {
  // The container states outrank the phase, and the first container that is waiting or terminated
  // decides. A pod whose first container runs and whose second waits with CrashLoopBackOff is
  // shown as CrashLoopBackOff. The phase is the answer when no container is in either state.
  const auto& status = pod.at("status").as_object();
  for (const auto& c : status.at("containerStatuses").as_array()) {
    const auto& state = c.at("state").as_object();
    if (auto* w = state.if_contains("waiting")) return std::string(w->at("reason").as_string());
    if (auto* t = state.if_contains("terminated")) return std::string(t->at("reason").as_string());
  }
  return std::string(status.at("phase").as_string());
}

TEST_F(DemoCluster, ShowsTheKindsAndStatesOfASmallCluster) {
  std::set<std::string> namespaces;
  for (const auto& n : items("/api/v1/namespaces")) namespaces.insert(name_of(n));
  EXPECT_EQ(namespaces.size(), 3u);

  std::set<std::string> states;
  // The clock is read after SetUp has seeded the cluster, so an age counted back from the seeding
  // lies before it.
  auto now = system_clock::now();
  for (const auto& p : items("/api/v1/pods")) {
    states.insert(shown_status(p));
    // Stored ages are turned into recent instants.
    auto created = read_rfc3339(p.at("metadata").at("creationTimestamp").as_string());
    ASSERT_TRUE(created) << name_of(p);
    EXPECT_LT(created->utc_seconds(), now) << name_of(p);
    EXPECT_GT(created->utc_seconds(), now - days(30)) << name_of(p);
  }
  // Comparing whole sets fails both when one of the four states is missing from the demo and when
  // a pod shows a state outside them.
  EXPECT_EQ(states, (std::set<std::string>{"Running", "CrashLoopBackOff", "ImagePullBackOff", "Completed"}));

  // A node counts as not ready when its Ready condition has any value but "True", so "Unknown"
  // counts as well as "False". The set keeps one entry per node name.
  std::set<std::string> not_ready;
  for (const auto& n : items("/api/v1/nodes"))
    for (const auto& c : n.at("status").at("conditions").as_array())
      if (c.at("type") == "Ready" && c.at("status") != "True") not_ready.insert(name_of(n));
  EXPECT_EQ(not_ready.size(), 1u);

  // Every pod of a deployment belongs to one of its replica sets, which belongs to the deployment.
  std::map<std::string, std::string> owner_uid;  // uid -> kind/name of its owner
  // The map goes from the name of a replica set or pod to the uid in its first owner reference.
  // Objects without owner references are left out and so are not checked below.
  for (const auto* collection : {"/apis/apps/v1/replicasets", "/api/v1/pods"})
    for (const auto& o : items(collection))
      if (auto* refs = o.at("metadata").as_object().if_contains("ownerReferences"))
        owner_uid[name_of(o)] = std::string(refs->at(0).at("uid").as_string());
  // This is the other side of the check: the uids of the objects that may be owners, here
  // deployments, replica sets and jobs. A pod owned by an object of a further kind would be
  // reported as missing its owner until that collection is added here.
  std::map<std::string, std::string> uid_of;
  for (const auto* collection : {"/apis/apps/v1/deployments", "/apis/apps/v1/replicasets", "/apis/batch/v1/jobs"})
    for (const auto& o : items(collection)) uid_of[std::string(o.at("metadata").at("uid").as_string())] = name_of(o);
  for (const auto& [name, uid] : owner_uid) EXPECT_TRUE(uid_of.contains(uid)) << name << "'s owner is missing";

  EXPECT_GE(items("/api/v1/services").size(), 3u);
  EXPECT_FALSE(items("/apis/ops.example.com/v1/backups").empty());
}

TEST_F(DemoCluster, MetricsCarryTheirPodsLabels) {
  // Pods are keyed by name alone, without the namespace, so pod names in the demo have to be
  // unique over the whole cluster for this comparison to hold.
  std::map<std::string, json::value> labels;
  for (const auto& p : items("/api/v1/pods")) labels[name_of(p)] = p.at("metadata").at("labels");
  auto pod_metrics = items("/apis/metrics.k8s.io/v1beta1/pods");
  // Without this check an empty metrics list would skip the loop and the test would pass having
  // compared nothing.
  ASSERT_FALSE(pod_metrics.empty());
  for (const auto& m : pod_metrics) {
    // This must stop the test before the next line, because operator[] on the map would insert a
    // null value for an unknown name and compare against that.
    ASSERT_TRUE(labels.contains(name_of(m))) << name_of(m) << " has no pod";
    EXPECT_EQ(m.at("metadata").at("labels"), labels[name_of(m)]) << name_of(m);
  }
  EXPECT_FALSE(items("/apis/metrics.k8s.io/v1beta1/nodes").empty());
}

TEST_F(DemoCluster, TheHelmReleaseDecodesAsTheApplicationReadsIt) {
  std::map<std::string, std::string> statuses;  // secret name -> decoded status
  // %3D is the encoded equals sign, so the selector is owner=helm and other secrets of the cluster
  // are not handed to the decoder.
  for (const auto& s : items("/api/v1/secrets?labelSelector=owner%3Dhelm")) {
    json::value release = to_helm_release(s);
    // The kind tells whether decoding worked. It is asserted first because the reads of "info" and
    // "chart" below would throw on a value without them.
    ASSERT_EQ(release.at("kind"), "Release") << name_of(s) << " was not decoded";
    statuses[name_of(s)] = std::string(release.at("info").at("status").as_string());
    // One instant stands in the secret's own metadata, the other inside the encoded release. They
    // agree only if both were derived from the same moment.
    EXPECT_EQ(s.at("metadata").at("creationTimestamp"), release.at("info").at("last_deployed")) << name_of(s);
    EXPECT_EQ(release.at("chart").at("metadata").at("name"), "status-board");
  }
  // The two secrets are two revisions of one release: the first was replaced by the second, so
  // exactly one is deployed. The map comparison also fails on an additional revision.
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"sh.helm.release.v1.status-board.v1", "superseded"},
                                                          {"sh.helm.release.v1.status-board.v2", "deployed"}}));
}

TEST_F(DemoCluster, EventsOfBothGroupsAreListedInEach) {
  auto core = items("/api/v1/events");
  auto grouped = items("/apis/events.k8s.io/v1/events");
  // Both groups serve the same events, so the counts must match. A lower count in one would mean
  // that events stored in the other group's form are left out.
  EXPECT_EQ(core.size(), grouped.size());
  std::set<std::string> warnings;
  for (const auto& e : core)
    if (e.at("type") == "Warning") warnings.insert(name_of(e));
  EXPECT_GE(warnings.size(), 2u);
}

TEST_F(DemoCluster, LogsAreLiveInJsonAndPlainText) {
  // The log is split into lines without their newline characters, and a last line without one is
  // still kept. A failed request is recorded, and its body is still split and returned.
  auto log = [&](const std::string& ns, const std::string& pod, const std::string& container) {
    Reply r = send("/api/v1/namespaces/" + ns + "/pods/" + pod + "/log?container=" + container + "&sinceSeconds=2");
    EXPECT_EQ(r.status, 200u) << pod << ": " << r.body;
    std::vector<std::string> lines;
    std::istringstream in(r.body);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // Lines written in the last two seconds: the generators have started.
  auto api = log("shop", "api-6d5f9c7b8-x2k4p", "api");
  ASSERT_FALSE(api.empty());
  // Parsing throws on text that is not JSON, which fails the test as well. The object check rules
  // out lines such as a bare number, which is valid JSON too.
  for (const auto& line : api) EXPECT_TRUE(json::parse(line).is_object()) << line;
  auto web = log("shop", "web-7c9d8f6b5-h4x9k", "web");
  ASSERT_FALSE(web.empty());
  // A first character other than an opening brace is enough to tell the plain text form from the
  // JSON objects of the other container.
  for (const auto& line : web) EXPECT_NE(line.front(), '{') << line;
}

}  // namespace
}  // namespace tessaryn::fakes
