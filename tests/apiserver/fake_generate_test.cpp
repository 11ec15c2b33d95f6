// Generated objects and churn of the fake API server, on the handler directly.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"

namespace tessaryn::fakes {
namespace {

using namespace std::chrono_literals;

class FakeGenerate : public ::testing::Test {
 protected:
  FakeApiServer fake;  // not started: requests go to the handler
  // The test owns the time: this value stands still until a test adds to it.
  FakeClock::time_point now = FakeClock::now();

  void SetUp() override {
    // The lambda captures the fixture and reads now anew on each call, so "now += 300ms" in a test
    // moves the server's clock at once and nothing has to sleep.
    fake.api().set_clock([this] { return now; });
  }

  // Every request carries the fake's own token. A null body means that none is sent, which is how
  // GET and DELETE are called here.
  Reply send(std::string method, std::string target, const json::value& body = nullptr) {
    Incoming in;
    in.method = std::move(method);
    in.target = std::move(target);
    in.headers["authorization"] = "Bearer " + fake.token();
    if (!body.is_null()) in.body = json::serialize(body);
    return fake.api().handle(in);
  }
  // The "/_fake/" paths go through the same handler and token as the API itself. An answer other
  // than 200 is recorded as a failure, and its body is still parsed.
  json::value control(std::string method, std::string path, const json::value& body = nullptr) {
    Reply r = send(std::move(method), std::move(path), body);
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body);
  }
  json::array items(const std::string& target) {
    Reply r = send("GET", target);
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body).at("items").as_array();
  }
  // The event types a watch from the version sees, in order.
  std::vector<std::string> events_after(const std::string& rv) {
    Reply r = send("GET", "/api/v1/pods?watch=true&resourceVersion=" + rv);
    std::vector<std::string> out;
    // The result is kept in a variable because value() returns a reference into it; looping over
    // value() of a temporary would read a destroyed vector. It throws when there are no lines at
    // all, which fails the test.
    auto lines = r.stream(true);
    for (const auto& line : lines.value()) out.emplace_back(json::parse(line).at("type").as_string());
    return out;
  }
};

// The template brings a uid of its own so that the tests can see it replaced. Its name is the stem
// of the generated names: "web" gives web-1, web-2 and so on.
const json::object pod_template{
    {"apiVersion", "v1"},
    {"kind", "Pod"},
    {"metadata", {{"name", "web"}, {"labels", {{"app", "web"}}}, {"uid", "copied-uid"}}},
    {"spec", {{"containers", json::array{json::object{{"name", "c"}, {"image", "i"}}}}}}};

TEST_F(FakeGenerate, ManyObjectsWithFreshNamesAndUidsOverNamespaces) {
  auto answer = control("POST", "/_fake/generate",
                        json::object{{"template", pod_template}, {"count", 10'000}, {"namespaces", {"team-a", "team-b"}}});
  EXPECT_EQ(answer.at("created"), 10'000);
  EXPECT_EQ(answer.at("first"), "web-1");
  EXPECT_EQ(answer.at("last"), "web-10000");

  // Names and uids are gathered over both namespaces, so 10,000 distinct uids mean that none
  // repeats even between the two. The objects are spread evenly, 5,000 to a namespace.
  std::set<std::string> uids, names;
  for (const char* ns : {"team-a", "team-b"}) {
    auto list = items(std::string("/api/v1/namespaces/") + ns + "/pods");
    EXPECT_EQ(list.size(), 5'000u) << ns;
    for (const auto& p : list) {
      uids.emplace(p.at("metadata").at("uid").as_string());
      names.emplace(p.at("metadata").at("name").as_string());
      EXPECT_EQ(p.at("metadata").at("labels").at("app"), "web");
    }
  }
  EXPECT_EQ(uids.size(), 10'000u);
  EXPECT_FALSE(uids.contains("copied-uid"));
  EXPECT_TRUE(names.contains("web-1") && names.contains("web-10000"));

  // The counter goes on, and steps over a name that is taken.
  fake.api().load(json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", {{"name", "web-10001"}, {"namespace", "team-a"}}}});
  // The counter stands at 10,000 and web-10001 now exists in the namespace, so the two new pods
  // become web-10002 and web-10003. The count of 2 is still met in full: the name stepped over
  // does not use up one of them.
  auto more = control("POST", "/_fake/generate",
                      json::object{{"template", pod_template}, {"count", 2}, {"namespaces", {"team-a"}}});
  EXPECT_EQ(more.at("first"), "web-10002");
  EXPECT_EQ(more.at("last"), "web-10003");
}

TEST_F(FakeGenerate, RefusesWhatItCannotMake) {
  json::object unknown{{"apiVersion", "v9"}, {"kind", "Nothing"}, {"metadata", {{"name", "x"}}}};
  struct Case {
    const char* what;
    json::object body;
  } cases[] = {
      {"no template", {{"count", 1}}},
      {"an unknown kind", {{"template", unknown}, {"count", 1}}},
      {"a negative count", {{"template", pod_template}, {"count", -1}}},
      {"too many", {{"template", pod_template}, {"count", 100'000'000}}},
      {"namespaces not a list", {{"template", pod_template}, {"namespaces", "team-a"}}},
  };
  // After five refusals there must be no pod at all: a request is turned down before it creates
  // anything, not halfway through.
  for (const auto& c : cases) EXPECT_EQ(send("POST", "/_fake/generate", c.body).status, 400u) << c.what;
  EXPECT_EQ(items("/api/v1/pods").size(), 0u);
}

TEST_F(FakeGenerate, ChurnRunsAtItsRateForItsTimeAndLeavesWatchEvents) {
  control("POST", "/_fake/generate", json::object{{"template", pod_template}, {"count", 20}});
  // The version comes from the list taken after the 20 pods were made, so a watch from it sees the
  // churn and not their creation.
  std::string rv(json::parse(send("GET", "/api/v1/pods").body).at("metadata").at("resourceVersion").as_string());
  auto answer = control("POST", "/_fake/churn",
                        json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"perSecond", 100}, {"durationMs", 2'000}});
  // The total follows from rate and time: 100 per second for 2,000 ms is 200 operations.
  EXPECT_EQ(answer.at("total"), 200);

  // 300 ms at 100 per second are 30 operations. No time passes between the two requests but this
  // step, so the number is exact.
  now += 300ms;
  auto progress = control("GET", "/_fake/churn").as_array().at(0);
  EXPECT_EQ(progress.at("done"), 30);
  EXPECT_EQ(progress.at("running"), true);

  now += 10s;  // long past its end: it stops at its total
  auto end = control("GET", "/_fake/churn").as_array().at(0);
  EXPECT_EQ(end.at("done"), 200);
  EXPECT_EQ(end.at("running"), false);
  auto modified = end.at("modified").as_int64(), created = end.at("created").as_int64(),
       deleted = end.at("deleted").as_int64();
  EXPECT_EQ(modified + created + deleted, 200);
  // The request names no shares for the operations, so the default mix has to contain all three
  // kinds.
  EXPECT_GT(modified, 0);
  EXPECT_GT(created, 0);
  EXPECT_GT(deleted, 0);

  std::map<std::string, std::int64_t> seen;
  // Each operation must leave exactly one watch event of its type, so the counts per type match
  // those the churn reports.
  for (const auto& type : events_after(rv)) ++seen[type];
  EXPECT_EQ(seen["MODIFIED"], modified);
  EXPECT_EQ(seen["ADDED"], created);
  EXPECT_EQ(seen["DELETED"], deleted);
  auto list = items("/api/v1/pods");
  // Modifying does not change how many pods there are; starting from 20, creations add to the list
  // and deletions take from it.
  EXPECT_EQ(static_cast<std::int64_t>(list.size()), 20 + created - deleted);
  // A modified object carries a newer version than the start.
  bool newer = false;
  // The template has no annotations, so a pod that has some was touched by the churn. Versions are
  // text and are compared as numbers, because as text "100" would sort before "99".
  for (const auto& p : list)
    if (p.at("metadata").as_object().contains("annotations"))
      newer = newer || std::stoull(std::string(p.at("metadata").at("resourceVersion").as_string())) > std::stoull(rv);
  EXPECT_TRUE(newer);
}

TEST_F(FakeGenerate, ChurnWithoutObjectsCreatesAndStopsWhenAsked) {
  // With the shares of create and delete at 0, only modifying is left. The run is planned for 10
  // per second over 10 seconds, 100 operations in all, so the test stops it well before its end.
  auto answer = control("POST", "/_fake/churn",
                        json::object{{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"namespaces", {"team-a"}},
                                     {"perSecond", 10}, {"durationMs", 10'000}, {"create", 0}, {"delete", 0}});
  now += 1s;
  // Nothing to modify at first: the first operation creates, the next ones modify it.
  auto cms = json::parse(send("GET", "/api/v1/namespaces/team-a/configmaps").body).at("items").as_array();
  ASSERT_EQ(cms.size(), 1u);
  EXPECT_EQ(cms[0].at("metadata").at("name"), "configmap-1");
  // One second at 10 per second makes ten operations: the first creates configmap-1 and the other
  // nine modify it. The annotation holds the number of the latest one, hence "10". The plain list
  // request already shows them, without the churn being asked first.
  EXPECT_EQ(cms[0].at("metadata").at("annotations").at("fake.tessaryn.dev/churn"), "10");
  auto stopped = control("DELETE", "/_fake/churn").as_array().at(0);
  EXPECT_EQ(stopped.at("done"), 10);
  // Had the churn gone on, five more seconds would bring it to 60. The count of 10 shows that it
  // was stopped, and that its record can still be read afterwards.
  now += 5s;
  EXPECT_EQ(control("GET", "/_fake/churn").as_array().at(0).at("done"), 10);
  // A rate of zero would never get anything done and is refused as a bad request.
  EXPECT_EQ(send("POST", "/_fake/churn", json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"perSecond", 0}}).status,
            400u);
}

}  // namespace
}  // namespace tessaryn::fakes
