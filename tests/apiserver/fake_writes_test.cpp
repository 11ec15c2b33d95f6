// Writes to the fake API server: what they answer, and the watch events they
// leave for watches with and without selectors. Called on the handler directly.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "platform/net/encode.hpp"

namespace tessaryn::fakes {
namespace {

using Lines = std::vector<std::string>;

// Sends requests straight to the fake API server's handler and checks the answers together with
// the watch events the writes leave. The usual path is to note the current resource version,
// write, and then open a watch from that version, whose first batch holds just the events since.
// Small builders make the pods, config maps and secrets, which enter either by a request or by
// loading them into the store. Many tests are tables whose rows run in order against one server,
// so a row can depend on what earlier rows created, changed or deleted. The secret tests reuse the
// same fixture under a suite name of their own.
json::object pod(std::string name, std::string app, std::string phase) {
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"namespace", "default"}, {"labels", {{"app", app}}}}},
          {"spec", {{"containers", json::array{json::object{{"name", "c"}, {"image", "i"}}}}}},
          {"status", {{"phase", phase}}}};
}

json::object config_map(std::string name, json::object data) {
  return {{"apiVersion", "v1"},
          {"kind", "ConfigMap"},
          {"metadata", {{"name", name}, {"namespace", "default"}}},
          {"data", std::move(data)}};
}

class FakeWrites : public ::testing::Test {
 protected:
  FakeApiServer fake;  // not started: requests go to the handler

  Reply send(std::string method, std::string target, std::string body = {},
             std::string content_type = "application/json") {
    Incoming in;
    in.method = std::move(method);
    in.target = std::move(target);
    // Each request carries the fake's own token, so a refusal seen in these tests comes from the
    // request's content or target.
    in.headers["authorization"] = "Bearer " + fake.token();
    // A request without a body gets no content type, so the empty one in the DELETE rows is never
    // sent. The check has to come before the body is moved away below.
    if (!body.empty()) in.headers["content-type"] = std::move(content_type);
    in.body = std::move(body);
    return fake.api().handle(in);
  }
  json::value body_of(const Reply& r) { return json::parse(r.body); }

  // The events a watch of the collection from version `from` has to tell, as "TYPE name".
  Lines events(const std::string& collection, const std::string& from, const std::string& selectors = {}) {
    // `selectors` is appended as it stands: it must start with "&" and have its values encoded
    // already. Events up to and including version `from` are not told again.
    Reply r = send("GET", collection + "?watch=true&resourceVersion=" + from + selectors);
    EXPECT_EQ(r.status, 200u) << r.body;
    Lines out;
    // A reply without a stream counts as no events, so a wrong status shows through the
    // expectation above.
    if (!r.stream) return out;
    // One call fetches the events already waiting, and an absent batch becomes an empty list.
    // value_or returns by value, so the loop's list outlives the temporary optional.
    for (const auto& line : r.stream(true).value_or(Lines{})) {
      auto e = json::parse(line);
      out.push_back(std::string(e.at("type").as_string()) + " " +
                    std::string(e.at("object").at("metadata").at("name").as_string()));
    }
    return out;
  }
};

constexpr const char* pods = "/api/v1/namespaces/default/pods";
constexpr const char* config_maps = "/api/v1/namespaces/default/configmaps";

TEST_F(FakeWrites, EveryWriteLeavesItsWatchEvent) {
  // Loaded before any version is noted, so the arrival of these objects is in none of the event
  // lists below.
  fake.api().load(json::array{
      pod("p", "a", "Running"),
      json::object{{"apiVersion", "apps/v1"},
                   {"kind", "Deployment"},
                   {"metadata", {{"name", "web"}, {"namespace", "default"}}},
                   {"spec", {{"replicas", 1}}}}});
  const std::string deployments = "/apis/apps/v1/namespaces/default/deployments";
  // The rows form one story: config map c is created, replaced, patched and deleted, while web and
  // p come from the load above. A write through a subresource such as /scale or /resize is
  // expected as a change of the parent object, on the parent's collection.
  struct Case {
    std::string method, target, body, content_type, watched;
    Lines expected;
  } cases[] = {
      {"POST", config_maps, json::serialize(config_map("c", {{"k", "1"}})), "application/json", config_maps,
       {"ADDED c"}},
      {"PUT", std::string(config_maps) + "/c", json::serialize(config_map("c", {{"k", "2"}})), "application/json",
       config_maps, {"MODIFIED c"}},
      {"PATCH", std::string(config_maps) + "/c", R"({"data":{"k":"3"}})", "application/merge-patch+json", config_maps,
       {"MODIFIED c"}},
      {"PATCH", deployments + "/web/scale", R"({"spec":{"replicas":3}})", "application/merge-patch+json", deployments,
       {"MODIFIED web"}},
      {"PATCH", std::string(pods) + "/p/resize", R"({"spec":{"containers":[{"name":"c","resources":{}}]}})",
       "application/strategic-merge-patch+json", pods, {"MODIFIED p"}},
      {"DELETE", std::string(config_maps) + "/c", "", "", config_maps, {"DELETED c"}},
      // A pod deleted with its grace period stays, marked, until the period ends.
      {"DELETE", std::string(pods) + "/p", "", "", pods, {"MODIFIED p"}},
  };
  for (const auto& c : cases) {
    // Taken anew for each row, so the watch below tells this row's event and none of the earlier
    // ones.
    std::string from = fake.api().resource_version();
    Reply r = send(c.method, c.target, c.body, c.content_type);
    // Any success will do, since a create answers 201 and the other writes 200.
    EXPECT_LT(r.status, 300u) << c.method << " " << c.target << ": " << r.body;
    EXPECT_EQ(events(c.watched, from), c.expected) << c.method << " " << c.target;
  }
  EXPECT_TRUE(body_of(send("GET", std::string(pods) + "/p")).at("metadata").as_object().contains("deletionTimestamp"));
  // Noted after p was marked and before the span is cut, so the only event past it is the final
  // removal.
  std::string from = fake.api().resource_version();
  // With a span of zero the period of the pod already marked is over as well: the next watch tells
  // DELETED and the read after it finds nothing.
  fake.api().set_grace_span(std::chrono::milliseconds(0));
  EXPECT_EQ(events(pods, from), Lines{"DELETED p"});
  EXPECT_EQ(send("GET", std::string(pods) + "/p").status, 404u);
}

TEST_F(FakeWrites, LoadingAnObjectAgainChangesItInPlace) {
  fake.api().load(pod("p", "a", "Running"));
  // Keeps the metadata from before the second load, to tell what is carried over from what is new.
  auto first = body_of(send("GET", std::string(pods) + "/p")).at("metadata");
  std::string from = fake.api().resource_version();
  fake.api().load(pod("p", "b", "Running"));  // without uid or creation time, as a test writes it
  auto second = body_of(send("GET", std::string(pods) + "/p")).at("metadata");
  // The uid and creation time stay although the second load names neither, while the version must
  // move on for watches to notice.
  EXPECT_EQ(second.at("uid"), first.at("uid"));
  EXPECT_EQ(second.at("creationTimestamp"), first.at("creationTimestamp"));
  EXPECT_NE(second.at("resourceVersion"), first.at("resourceVersion"));
  EXPECT_EQ(second.at("labels").at("app"), "b");
  // One MODIFIED, and no DELETED and ADDED pair, is what shows the change was made in place.
  EXPECT_EQ(events(pods, from), (Lines{"MODIFIED p"}));

  // A uid of its own makes it another object of the same name.
  json::object again = pod("p", "c", "Running");
  // The same name with a different uid: the given uid has to win over the stored one, where a load
  // without a uid keeps it.
  again["metadata"].as_object()["uid"] = "recreated-uid";
  fake.api().load(again);
  EXPECT_EQ(body_of(send("GET", std::string(pods) + "/p")).at("metadata").at("uid"), "recreated-uid");
}

TEST_F(FakeWrites, SelectorsTurnChangesIntoArrivalsAndDepartures) {
  // The selector has an "=" of its own, so it is encoded as a query value before it joins the
  // query string.
  const std::string by_label = "&labelSelector=" + net::encode_query_value("app=a");
  const std::string by_phase = "&fieldSelector=" + net::encode_query_value("status.phase=Running");
  auto merge = [&](const char* name, const char* patch) {
    return send("PATCH", std::string(pods) + "/" + name, patch, "application/merge-patch+json");
  };
  auto remove = [&](const char* name) {
    // A grace period of zero removes the pod at once. Without it the pod would only be marked, and
    // the watches would be told of a change instead of a departure.
    return send("DELETE", std::string(pods) + "/" + name, R"({"gracePeriodSeconds":0})");
  };
  // Each step has two expectations, one for each selector. An object that matches before and after
  // the change gives MODIFIED, only after gives ADDED, only before gives DELETED, and neither
  // gives nothing. When a1 fails its label is still a, so the label watch gets MODIFIED, but its
  // phase leaves Running, so the phase watch gets DELETED.
  struct Step {
    std::string what;
    std::function<Reply()> write;
    Lines label_watch, phase_watch;
  } steps[] = {
      {"create a1", [&] { return send("POST", pods, json::serialize(pod("a1", "a", "Running"))); }, {"ADDED a1"},
       {"ADDED a1"}},
      {"create b1", [&] { return send("POST", pods, json::serialize(pod("b1", "b", "Pending"))); }, {}, {}},
      {"a1 fails", [&] { return merge("a1", R"({"status":{"phase":"Failed"}})"); }, {"MODIFIED a1"}, {"DELETED a1"}},
      {"a1 relabelled", [&] { return merge("a1", R"({"metadata":{"labels":{"app":"b"}}})"); }, {"DELETED a1"}, {}},
      {"b1 relabelled and running",
       [&] { return merge("b1", R"({"metadata":{"labels":{"app":"a"}},"status":{"phase":"Running"}})"); },
       {"ADDED b1"}, {"ADDED b1"}},
      {"delete b1", [&] { return remove("b1"); }, {"DELETED b1"}, {"DELETED b1"}},
      {"delete a1", [&] { return remove("a1"); }, {}, {}},
  };
  // Kept from before the first step, so the whole run can be replayed through one watch at the
  // end.
  std::string start = fake.api().resource_version();
  std::vector<std::string> versions;  // after each step
  for (const auto& s : steps) {
    std::string from = fake.api().resource_version();
    Reply r = s.write();
    EXPECT_LT(r.status, 300u) << s.what << ": " << r.body;
    // Both watches start at the same version, so they judge the same single change by different
    // selectors.
    EXPECT_EQ(events(pods, from, by_label), s.label_watch) << s.what;
    EXPECT_EQ(events(pods, from, by_phase), s.phase_watch) << s.what;
    versions.push_back(fake.api().resource_version());
  }
  // A departure shows the object as the watch last saw it, under the version of the change.
  Reply r = send("GET", std::string(pods) + "?watch=true&resourceVersion=" + start + by_label);
  // The replay by label gives ADDED a1, MODIFIED a1, DELETED a1, ADDED b1 and DELETED b1, so index
  // 2 is the departure of a1.
  Lines lines = r.stream(true).value_or(Lines{});
  ASSERT_EQ(lines.size(), 5u);
  auto departure = json::parse(lines[2]);
  EXPECT_EQ(departure.at("type"), "DELETED");
  // The change wrote app=b, yet the event still shows a, the label under which this watch knew the
  // pod.
  EXPECT_EQ(departure.at("object").at("metadata").at("labels").at("app"), "a");
  // Index 3 is the fourth step, the relabelling of a1. With the version of the change in the
  // event, a client that resumes from it is not told of the departure twice.
  EXPECT_EQ(departure.at("object").at("metadata").at("resourceVersion"), json::value(versions[3]));

  // A set-based selector needs parentheses, as in "app in (a)"; without them the watch is refused
  // and not opened unfiltered.
  EXPECT_EQ(send("GET", std::string(pods) + "?watch=true&labelSelector=" + net::encode_query_value("app in a")).status,
            400u);
}

TEST_F(FakeWrites, CreateAndUpdateAnswerAsTheServerDoes) {
  // "taken" serves the rows on conflicts, and "team" makes a second namespace exist. "nope" is
  // loaded nowhere, so a create there finds no namespace.
  fake.api().load(json::array{config_map("taken", {}),
                              json::object{{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", "team"}}}}});
  auto cm = [](const char* name, json::object extra = {}) {
    json::object o = config_map(name, {});
    // Without a namespace in the body, the one in the path decides, so the same body can be posted
    // to nope, team or default.
    o["metadata"].as_object().erase("namespace");
    // An extra replaces the whole top-level field: a row that passes metadata must repeat the
    // name, as the rows with a resourceVersion or "labelz" do.
    for (auto& [k, v] : extra) o[k] = v;
    return json::serialize(o);
  };
  // The order of the rows counts. "taken" must last until the final row deletes it, and "y" is
  // refused twice under strict validation before the same unknown field passes without it. The
  // body that starts with "k8s" holds a zero byte, so it is built with its length of 19; from a
  // plain literal only three characters would be left.
  struct Case {
    std::string method, target, body, content_type;
    unsigned status;
    std::string reason, message;  // message: a part of it
  } cases[] = {
      {"POST", "/api/v1/namespaces/nope/configmaps", cm("x"), "application/json", 404, "NotFound",
       "namespaces \"nope\" not found"},
      {"POST", "/api/v1/namespaces/team/configmaps", cm("x"), "application/json", 201, "", ""},
      {"POST", config_maps, cm("taken"), "application/json", 409, "AlreadyExists", "configmaps \"taken\" already exists"},
      {"PUT", std::string(config_maps) + "/taken",
       cm("taken", {{"metadata", {{"name", "taken"}, {"resourceVersion", "1"}}}}), "application/json", 409, "Conflict",
       "the object has been modified"},
      {"POST", config_maps, "\x0a\x02v1", "application/vnd.kubernetes.protobuf", 415, "UnsupportedMediaType",
       "serves only JSON"},
      {"PATCH", std::string(config_maps) + "/taken", "\x0a\x02v1", "application/vnd.kubernetes.protobuf", 415,
       "UnsupportedMediaType", "serves only JSON"},
      {"POST", std::string(config_maps) + "?fieldValidation=Strict", cm("y", {{"dta", json::object{}}}),
       "application/json", 400, "BadRequest", "strict decoding error: unknown field \"dta\""},
      {"POST", std::string(config_maps) + "?fieldValidation=Strict",
       cm("y", {{"metadata", {{"name", "y"}, {"labelz", json::object{}}}}}), "application/json", 400, "BadRequest",
       "unknown field \"metadata.labelz\""},
      {"POST", config_maps, cm("y", {{"dta", json::object{}}}), "application/json", 201, "", ""},
      // A pod is read from protobuf; what is no protobuf Pod is refused.
      {"POST", "/api/v1/namespaces/default/pods", "\x0a\x02v1", "application/vnd.kubernetes.protobuf", 400,
       "BadRequest", "not a protobuf v1 Pod"},
      {"POST", "/api/v1/namespaces/default/pods", std::string("k8s\0\x0a\x0d\x0a\x02v1\x12\x07Service", 19),
       "application/vnd.kubernetes.protobuf", 400, "BadRequest", "not a protobuf v1 Pod"},
      // The target of a DeleteOptions body is in the path: protobuf is taken without decoding.
      {"DELETE", std::string(config_maps) + "/taken", "\x0a\x02v1", "application/vnd.kubernetes.protobuf", 200, "", ""},
  };
  for (const auto& c : cases) {
    Reply r = send(c.method, c.target, c.body, c.content_type);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << ": " << r.body;
    // An empty reason marks a row that should succeed, so there is no error reason or message to
    // compare.
    if (c.reason.empty()) continue;
    auto st = body_of(r);
    EXPECT_EQ(st.at("reason").as_string(), c.reason) << c.target;
    EXPECT_NE(std::string(st.at("message").as_string()).find(c.message), std::string::npos) << st.at("message");
  }
  // Strict validation knows only the outer fields of the common kinds: what else a cluster sends is taken.
  json::object deployment{
      {"apiVersion", "apps/v1"}, {"kind", "Deployment"}, {"metadata", {{"name", "web"}}}, {"spec", {{"anything", 1}}}};
  // The unknown field x is an outer one and still passes, so this kind is outside the strict
  // check. The deployment above passes because its odd field lies inside spec.
  json::object account{{"apiVersion", "v1"}, {"kind", "ServiceAccount"}, {"metadata", {{"name", "sa"}}}, {"x", 1}};
  EXPECT_EQ(send("POST", "/apis/apps/v1/namespaces/default/deployments?fieldValidation=Strict",
                 json::serialize(deployment)).status, 201u);
  EXPECT_EQ(send("POST", "/api/v1/namespaces/default/serviceaccounts?fieldValidation=Strict",
                 json::serialize(account)).status, 201u);
}

// A Job's name becomes a label of its pods, so a name a label value cannot hold is refused.
TEST_F(FakeWrites, JobNamesLongerThanALabelValueAreInvalid) {
  const std::string jobs = "/apis/batch/v1/namespaces/default/jobs";
  // Makes a job whose name is `length` times "j". The pod template has no metadata, so a label
  // found there in the answer was added by the server.
  auto job = [](std::size_t length) {
    return json::serialize(json::object{
        {"apiVersion", "batch/v1"},
        {"kind", "Job"},
        {"metadata", {{"name", std::string(length, 'j')}}},
        {"spec", json::object{{"template", json::object{{"spec", json::object{{"containers", json::array{json::object{{"name", "c"}, {"image", "i"}}}}}}}}}}});
  };
  // 64 and 63 are the two sides of the limit: the first is one character too long for a label
  // value, the second just fits.
  Reply refused = send("POST", jobs, job(64));
  EXPECT_EQ(refused.status, 422u);
  EXPECT_NE(refused.body.find("must be no more than 63 characters"), std::string::npos) << refused.body;
  Reply made = send("POST", jobs, job(63));
  ASSERT_EQ(made.status, 201u) << made.body;
  // The full name must arrive in the label, not a shortened one.
  EXPECT_EQ(body_of(made).at("spec").at("template").at("metadata").at("labels").at("batch.kubernetes.io/job-name"),
            json::value(std::string(63, 'j')));
}

}  // namespace
}  // namespace tessaryn::fakes

namespace tessaryn::fakes {
namespace {

// Takes over send() and body_of() unchanged. Deriving does not run the tests of the base suite
// again.
class FakeSecrets : public FakeWrites {};

constexpr const char* secrets = "/api/v1/namespaces/default/secrets";

// The "immutable" field is written only when true; otherwise it is absent, not false.
json::object secret(std::string name, json::object data, bool immutable = false) {
  json::object o{{"apiVersion", "v1"},
                 {"kind", "Secret"},
                 {"metadata", {{"name", name}, {"namespace", "default"}}},
                 {"data", std::move(data)}};
  if (immutable) o["immutable"] = true;
  return o;
}

TEST_F(FakeSecrets, StringDataIsEncodedIntoDataOnEveryWrite) {
  json::object created = secret("s", {{"a", "YQ=="}});
  // Values in data are base64 already ("YQ==" is "a"), while those in stringData are plain text:
  // "two" has to come back as "dHdv".
  created["stringData"] = json::object{{"b", "two"}};
  Reply post = send("POST", secrets, json::serialize(created));
  ASSERT_EQ(post.status, 201u) << post.body;
  EXPECT_EQ(body_of(post).at("data"), (json::value{{"a", "YQ=="}, {"b", "dHdv"}}));
  // stringData is for writing only, so no answer may show it.
  EXPECT_FALSE(body_of(post).as_object().contains("stringData"));

  // Read as JSON, the value is the five characters a"b\c, and these are what must be encoded, not
  // the escaped spelling. The patch replaces a and leaves b as it was.
  Reply patch = send("PATCH", std::string(secrets) + "/s", R"({"stringData":{"a":"a\"b\\c"}})",
                     "application/merge-patch+json");
  ASSERT_EQ(patch.status, 200u) << patch.body;
  EXPECT_EQ(body_of(patch).at("data"), (json::value{{"a", "YSJiXGM="}, {"b", "dHdv"}}));
  EXPECT_FALSE(body_of(patch).as_object().contains("stringData"));
  // Reads the secret again, so the encoded value is checked in the store and not just in the
  // patch's answer.
  EXPECT_EQ(body_of(send("GET", std::string(secrets) + "/s")).at("data").at("a"), "YSJiXGM=");
}

TEST_F(FakeSecrets, AnImmutableSecretKeepsItsData) {
  ASSERT_EQ(send("POST", secrets, json::serialize(secret("s", {{"a", "YQ=="}}, true))).status, 201u);
  // Data may not change by way of stringData, data or a whole replacement, and the flag may not be
  // taken back. The last row shows that metadata stays open to change.
  struct Case {
    std::string method, body, content_type;
    unsigned status;
  } cases[] = {
      {"PATCH", R"({"stringData":{"a":"b"}})", "application/merge-patch+json", 422},
      {"PATCH", R"({"data":{"c":"Yw=="}})", "application/merge-patch+json", 422},
      {"PATCH", R"({"immutable":false})", "application/merge-patch+json", 422},
      {"PUT", json::serialize(secret("s", {{"a", "Yg=="}}, true)), "application/json", 422},
      {"PATCH", R"({"metadata":{"labels":{"x":"y"}}})", "application/merge-patch+json", 200},
  };
  for (const auto& c : cases) {
    Reply r = send(c.method, std::string(secrets) + "/s", c.body, c.content_type);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.body << ": " << r.body;
  }
  // Neither the refused writes nor the accepted label may have touched the data.
  EXPECT_EQ(body_of(send("GET", std::string(secrets) + "/s")).at("data"), (json::value{{"a", "YQ=="}}));
}

TEST_F(FakeSecrets, StorageKindsAreServed) {
  // Nothing of either kind is created here, so the 200 shows that the collection itself is known,
  // even while empty.
  for (const char* path : {"/apis/storage.k8s.io/v1/volumeattachments", "/apis/storage.k8s.io/v1/csidrivers"})
    EXPECT_EQ(send("GET", path).status, 200u) << path;
}

}  // namespace
}  // namespace tessaryn::fakes
