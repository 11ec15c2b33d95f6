// Events in the fake are one resource in two groups: what is written through
// core v1 is read and watched through events.k8s.io/v1 with its fields renamed,
// and the other way round. Called on the handler directly.
#include <gtest/gtest.h>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "support/fake_control.hpp"

namespace tessaryn::fakes {
namespace {

// The two paths name the same namespace and resource and differ in the group. They are plain
// character pointers, so one side of a + has to be made a std::string first.
constexpr const char* kCore = "/api/v1/namespaces/shop/events";
constexpr const char* kGrouped = "/apis/events.k8s.io/v1/namespaces/shop/events";

// Every field that has another name in events.k8s.io/v1 is filled in, so a forgotten renaming
// shows. The first and last timestamps differ, which lets the test notice if the two were swapped.
json::object core_event(const std::string& name) {
  return {{"apiVersion", "v1"},
          {"kind", "Event"},
          {"metadata", {{"name", name}, {"namespace", "shop"}}},
          {"involvedObject", {{"kind", "Pod"}, {"name", "web-1"}, {"namespace", "shop"}}},
          {"reason", "BackOff"},
          {"message", "Back-off restarting failed container"},
          {"source", {{"component", "kubelet"}, {"host", "node-a"}}},
          {"firstTimestamp", "2026-01-02T03:00:00Z"},
          {"lastTimestamp", "2026-01-02T03:04:05Z"},
          {"count", 7},
          {"type", "Warning"},
          {"reportingComponent", "kubelet"},
          {"reportingInstance", "node-a"}};
}

// This form has no count, source or first and last timestamps. Its eventTime carries microseconds,
// and the test expects that text back unchanged through core v1.
json::object grouped_event(const std::string& name) {
  return {{"apiVersion", "events.k8s.io/v1"},
          {"kind", "Event"},
          {"metadata", {{"name", name}, {"namespace", "shop"}}},
          {"eventTime", "2026-01-02T03:04:05.000000Z"},
          {"regarding", {{"kind", "Pod"}, {"name", "web-1"}, {"namespace", "shop"}}},
          {"reason", "Scheduled"},
          {"note", "Successfully assigned shop/web-1 to node-a"},
          {"reportingController", "default-scheduler"},
          {"reportingInstance", "scheduler-1"},
          {"action", "Binding"},
          {"type", "Normal"}};
}

class FakeEvents : public ::testing::Test {
 protected:
  FakeApiServer fake;  // not started: requests go to the handler

  // The defaults suit GET and DELETE without a body and POST with JSON. A PATCH has to pass its
  // own content type, as that names the kind of patch.
  Reply send(const std::string& method, const std::string& target, const std::string& body = {},
             const std::string& content_type = "application/json") {
    return testing::fake_request(fake, method, target, body, content_type);
  }
  json::object get(const std::string& collection, const std::string& name) {
    Reply r = send("GET", collection + "/" + name);
    EXPECT_EQ(r.status, 200u) << collection << "/" << name << ": " << r.body;
    return r.status == 200 ? json::parse(r.body).as_object() : json::object{};
  }
  // "TYPE name" of each event a watch of the collection from `from` tells.
  std::vector<std::string> events(const std::string& collection, const std::string& from) {
    // The watch starts after the given version, so the caller decides which writes it covers by
    // when it reads that version.
    Reply r = send("GET", collection + "?watch=true&resourceVersion=" + from);
    EXPECT_EQ(r.status, 200u) << r.body;
    std::vector<std::string> out;
    // A reply without a stream yields an empty list, so the comparison in the test fails with a
    // readable difference instead of the call below failing.
    if (!r.stream) return out;
    // No lines count as no events. value_or returns its vector by value, so the loop keeps it
    // alive although the optional it came from is a temporary.
    for (const auto& line : r.stream(true).value_or(std::vector<std::string>{})) {
      auto e = json::parse(line);
      out.push_back(std::string(e.at("type").as_string()) + " " +
                    std::string(e.at("object").at("metadata").at("name").as_string()));
    }
    return out;
  }
};

TEST_F(FakeEvents, EachGroupShowsTheOthersEventsUnderItsOwnFieldNames) {
  // Both events are loaded in one list, each with its own group's apiVersion, which decides how
  // its fields are to be read.
  fake.api().load(json::array{core_event("from-core"), grouped_event("from-group")});
  struct Case {
    const char* collection;
    const char* name;
    const char* field;
    json::value want;
  };
  // Each event is read through the group it was not written in. "message" becomes "note" and
  // "involvedObject" becomes "regarding", while core fields without a successor, such as "count",
  // get a "deprecated" prefix. "reason", "type" and "reportingInstance" have the same name in both
  // groups and must survive as they are.
  const Case cases[] = {
      {kGrouped, "from-core", "apiVersion", "events.k8s.io/v1"},
      {kGrouped, "from-core", "note", "Back-off restarting failed container"},
      {kGrouped, "from-core", "regarding", json::object{{"kind", "Pod"}, {"name", "web-1"}, {"namespace", "shop"}}},
      {kGrouped, "from-core", "deprecatedSource", json::object{{"component", "kubelet"}, {"host", "node-a"}}},
      {kGrouped, "from-core", "deprecatedFirstTimestamp", "2026-01-02T03:00:00Z"},
      {kGrouped, "from-core", "deprecatedLastTimestamp", "2026-01-02T03:04:05Z"},
      {kGrouped, "from-core", "deprecatedCount", 7},
      {kGrouped, "from-core", "reportingController", "kubelet"},
      {kGrouped, "from-core", "reportingInstance", "node-a"},
      {kGrouped, "from-core", "reason", "BackOff"},
      {kGrouped, "from-core", "type", "Warning"},
      {kCore, "from-group", "apiVersion", "v1"},
      {kCore, "from-group", "message", "Successfully assigned shop/web-1 to node-a"},
      {kCore, "from-group", "involvedObject", json::object{{"kind", "Pod"}, {"name", "web-1"}, {"namespace", "shop"}}},
      {kCore, "from-group", "reportingComponent", "default-scheduler"},
      {kCore, "from-group", "eventTime", "2026-01-02T03:04:05.000000Z"},
      {kCore, "from-group", "action", "Binding"},
      {kCore, "from-group", "reason", "Scheduled"},
  };
  for (const auto& c : cases) {
    json::object o = get(c.collection, c.name);
    const json::value* v = o.if_contains(c.field);
    // This has to end the test on a missing field, since the next line dereferences the pointer.
    ASSERT_NE(v, nullptr) << c.collection << " " << c.name << " lacks " << c.field;
    EXPECT_EQ(*v, c.want) << c.collection << " " << c.name << " " << c.field;
  }
  // No field keeps the other group's name; the copy is the same object.
  json::object copy = get(kGrouped, "from-core");
  // The cases above prove that the new names are present. This proves that the old ones are gone,
  // which a conversion that merely added fields would not pass.
  for (const char* old : {"message", "involvedObject", "source", "count", "firstTimestamp", "lastTimestamp"})
    EXPECT_FALSE(copy.contains(old)) << old;
  json::object original = get(kCore, "from-core");
  // The same uid and resourceVersion show that a read through the other group converts one stored
  // event and does not make a second object with its own history.
  EXPECT_EQ(copy.at("metadata").at("uid"), original.at("metadata").at("uid"));
  EXPECT_EQ(copy.at("metadata").at("resourceVersion"), original.at("metadata").at("resourceVersion"));
}

TEST_F(FakeEvents, WritesThroughEitherGroupAreWatchedThroughBoth) {
  fake.api().load(json::object{{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", "shop"}}}});
  // The version is read after the namespace is loaded and before the first write, so both watches
  // see exactly the four writes below.
  std::string from = fake.api().resource_version();
  ASSERT_EQ(send("POST", kCore, json::serialize(core_event("a"))).status, 201u);
  ASSERT_EQ(send("POST", kGrouped, json::serialize(grouped_event("b"))).status, 201u);
  // The writes cross over: "a" was created through core and is patched through the other group,
  // "b" the other way round with its deletion. The patch uses the field name of the group it is
  // sent to, and the new text is later read as "message" through core.
  ASSERT_EQ(send("PATCH", std::string(kGrouped) + "/a", R"({"note":"changed"})", "application/merge-patch+json").status, 200u);
  ASSERT_EQ(send("DELETE", std::string(kCore) + "/b").status, 200u);

  const std::vector<std::string> want{"ADDED a", "ADDED b", "MODIFIED a", "DELETED b"};
  // Both watches must tell all four changes in the order they were made, whichever group a write
  // came through.
  EXPECT_EQ(events(kCore, from), want);
  EXPECT_EQ(events(kGrouped, from), want);
  EXPECT_EQ(get(kCore, "a").at("message"), "changed");
  // The deletion went through core, so the 404 here shows that the event is gone from the other
  // group too.
  EXPECT_EQ(send("GET", std::string(kGrouped) + "/b").status, 404u);
}

}  // namespace
}  // namespace tessaryn::fakes
