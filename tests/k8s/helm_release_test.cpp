/*
 * Turns the Secrets in which helm keeps its revisions into release objects and checks every step
 * of that: decoding one Secret, translating selectors, choosing the newest revision, and resolving
 * the virtual kinds that name the converters. The helpers at the top work in the opposite
 * direction, from a JSON document through its encoded text to a Secret, so a test can damage the
 * data at one chosen layer. The collapse tests feed such Secrets, or small ready-made releases,
 * through the grouping code and look at which revision survives, under which uid, and how much
 * memory is held meanwhile.
 */
#include "k8s/helm_release.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <fmt/format.h>

#include "base/codec.hpp"
#include "k8s/virtual_kinds.hpp"

namespace tessaryn {
namespace {

// Each call parses a new document, so a test may erase or change members without touching another
// test's input. Several optional members, such as the info notes and the chart's appVersion, are
// left out on purpose of showing that they come out as null.
json::object release_doc() {
  return json::parse(R"({
    "name": "web", "namespace": "prod", "version": 3,
    "info": {"first_deployed": "2025-01-01T00:00:00Z", "last_deployed": "2025-02-01T00:00:00Z",
             "status": "deployed", "description": "Upgrade complete"},
    "chart": {"metadata": {"name": "nginx", "version": "1.2.3"}, "values": {"replicas": 1}},
    "manifest": "---\nkind: Service\n", "unknown": true
  })").as_object();
}

// The argument goes in as it is, so the caller must have encoded it already. With is_string false
// the argument is ignored and the field becomes the number 5, which no decoder can take for text.
// The name, namespace and uid are fixed; a test that needs several distinct Secrets has to
// overwrite them.
json::value secret_with(const std::string& release_field, bool is_string = true) {
  json::object s;
  s["apiVersion"] = "v1";
  s["kind"] = "Secret";
  s["metadata"] = json::parse(R"({"name":"sh.helm.release.v1.web.v3","namespace":"prod","uid":"u-1","labels":{"owner":"helm"}})");
  s["type"] = "helm.sh/release.v1";
  json::object data;
  if (is_string) data["release"] = release_field;
  else data["release"] = 5;
  s["data"] = std::move(data);
  return s;
}

// Helm stores gzip data as base64 text, and a Secret's data field adds a second base64 layer,
// hence the two calls. Taking plain text lets a test encode a document with repeated keys, which a
// json::object could not hold.
std::string encode_text(const std::string& text) { return base64_encode(base64_encode(gzip(text))); }
std::string encode(const json::value& doc) { return encode_text(serialize(doc)); }

// The release document's text with one more member added to the object that
// begins at the given key's value ("" for the document itself).
std::string with_member(std::string_view object_key, std::string_view member) {
  std::string text = serialize(release_doc());
  // The pattern is a quoted key, a colon and a brace, so the brace sits key size + 3 after the
  // match: for "info" that is 4 + 3 = 7. It relies on serialize writing no spaces, on the key
  // being present, and on its first match being the wanted object. The member goes in right behind
  // the brace with a comma, so the object must not be empty.
  auto at = object_key.empty() ? 0 : text.find(fmt::format("\"{}\":{{", object_key)) + object_key.size() + 3;
  return text.insert(at + 1, std::string(member) + ",");
}

TEST(HelmRelease, DecodesBothKinds) {
  auto secret = secret_with(encode(release_doc()));
  auto rel = to_helm_release(secret);
  EXPECT_EQ(rel.at("apiVersion"), "helm/v1");
  EXPECT_EQ(rel.at("kind"), "Release");
  EXPECT_EQ(rel.at("metadata").at("name"), "web");
  EXPECT_EQ(rel.at("metadata").at("uid"), "u-1");
  EXPECT_EQ(rel.at("version"), 3);
  // Sorted output makes the comparison independent of member order. The source has no notes, yet
  // the result must carry the member as null.
  EXPECT_EQ(write_sorted(rel.at("info")),
            R"({"description":"Upgrade complete","first_deployed":"2025-01-01T00:00:00Z","last_deployed":"2025-02-01T00:00:00Z","notes":null,"status":"deployed"})");
  EXPECT_EQ(write_sorted(rel.at("chart")),
            R"({"metadata":{"appVersion":null,"description":null,"home":null,"icon":null,"name":"nginx","version":"1.2.3"},"values":{"replicas":1}})");
  EXPECT_TRUE(rel.at("config").is_null());
  EXPECT_EQ(rel.at("manifest"), "---\nkind: Service\n");
  // The converted object must not drag along the Secret's own payload and type.
  EXPECT_FALSE(rel.as_object().contains("data"));
  EXPECT_FALSE(rel.as_object().contains("type"));

  // The same Secret read as a revision keeps the Secret's own name, while the release above is
  // named after the decoded document. That difference keeps several revisions of one release
  // apart.
  auto rev = to_helm_release_revision(secret);
  EXPECT_EQ(rev.at("kind"), "ReleaseRevision");
  EXPECT_EQ(rev.at("metadata").at("name"), "sh.helm.release.v1.web.v3");
}

TEST(HelmRelease, FailuresReturnTheSecretUnchanged) {
  // A missing member and a null one are treated differently: without "values" the Secret stays as
  // it is, but with "values": null it still converts.
  auto no_values = release_doc();
  no_values["chart"].as_object().erase("values");
  auto no_namespace = release_doc();
  no_namespace.erase("namespace");
  auto null_values = release_doc();
  null_values["chart"].as_object()["values"] = nullptr;
  struct Case {
    std::string name;
    json::value secret;
    // True when a Release must come out; otherwise the result has to equal the input Secret in
    // full, not merely keep its kind.
    bool converts;
  } cases[] = {
      {"not a helm secret", json::parse(R"({"kind":"Secret","data":{"token":"eA=="}})"), false},
      {"release is a number", secret_with("", false), false},
      {"inner text not base64", secret_with(base64_encode("!!not base64!!")), false},
      {"plain json, not gzip", secret_with(base64_encode(base64_encode(serialize(release_doc())))), false},
      {"chart without values", secret_with(encode(no_values)), false},
      {"release without namespace", secret_with(encode(no_namespace)), false},
      {"values null", secret_with(encode(null_values)), true},
      {"outer text with white space", secret_with(" " + encode(release_doc())), false},
      // Fields of the release records may not repeat; keys elsewhere may.
      {"release name twice", secret_with(encode_text(with_member("", R"("name":"other")"))), false},
      {"info status twice", secret_with(encode_text(with_member("info", R"("status":"failed")"))), false},
      {"chart version twice", secret_with(encode_text(with_member("metadata", R"("version":"9")"))), false},
      {"chart field twice", secret_with(encode_text(with_member("chart", R"("values":null)"))), false},
      {"unknown key twice", secret_with(encode_text(with_member("", R"("unknown":false)"))), true},
      {"values key twice", secret_with(encode_text(with_member("values", R"("replicas":2)"))), true},
      {"unknown metadata key twice", secret_with(encode_text(with_member("metadata", R"("x":1,"x":2)"))), true},
  };
  for (auto& c : cases) {
    auto out = to_helm_release(c.secret);
    if (c.converts) EXPECT_EQ(out.at("kind"), "Release") << c.name;
    else EXPECT_EQ(out, c.secret) << c.name;
  }
}

// A release name cannot be matched by the field selector, because the Secret's metadata.name is of
// the form sh.helm.release.v1.web.v3. The term metadata.name=web therefore moves into the label
// selector as name=web, and other field terms stay where they are.
TEST(HelmRelease, Selectors) {
  struct Case {
    std::string field, label, want_field, want_label;
  } cases[] = {
      {"", "", "", "owner=helm,status notin (superseded)"},
      {",,metadata.name=web,", "", "", "owner=helm,status notin (superseded),name=web"},
      {"metadata.name=web,metadata.namespace=prod", "team=a", "metadata.namespace=prod",
       "owner=helm,status notin (superseded),name=web,team=a"},
      {"metadata.name=", "", "", "owner=helm,status notin (superseded),name="},
      {" metadata.name=x", "", " metadata.name=x", "owner=helm,status notin (superseded)"},
  };
  // With field "metadata.name=web,metadata.namespace=prod" and label "team=a", the namespace term
  // remains in the field selector and the labels are joined as fixed terms, then name=web, then
  // team=a. Empty terms between commas vanish. A term with a leading space is not recognised and
  // stays, space included.
  for (const auto& c : cases) {
    auto s = helm_release_selectors(c.field, c.label);
    EXPECT_EQ(s.field_selector, c.want_field) << c.field;
    EXPECT_EQ(s.label_selector, c.want_label) << c.field;
  }
}

// A minimal object in the shape the converter gives. The version is a JSON value rather than an
// int so that a test can pass one that is not a number.
json::value release(std::string ns, std::string name, json::value version, std::string uid = "x") {
  json::object o;
  o["metadata"] = json::object{{"namespace", ns}, {"name", name}, {"uid", uid}};
  o["version"] = std::move(version);
  return o;
}

TEST(HelmRelease, LatestWatchedRevision) {
  ReleaseRevisions w{"dev", {}};
  ReleaseKey key{"prod", "web"};
  // The versions go in out of order, and 10 must beat 2: an order by text or by arrival would pick
  // 2.
  for (int v : {1, 10, 2}) w.revisions[key][v] = release("prod", "web", v);
  auto latest = latest_watched_release(w, key);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->at("version"), 10);
  // The uid is built from context, namespace and name instead of the revision's own, so it stays
  // the same when a newer revision takes over.
  EXPECT_EQ(latest->at("metadata").at("uid"), "helm:dev/prod/web");
  EXPECT_EQ(w.revisions[key][10].at("metadata").at("uid"), "x");  // the stored object is untouched
  // This leaves the key in place with no revisions under it, which must give no release just as
  // the unknown key below does.
  w.revisions[key].clear();
  EXPECT_FALSE(latest_watched_release(w, key));
  EXPECT_FALSE(latest_watched_release(w, {"prod", "other"}));
}

TEST(VirtualKinds, ResolveMatchesExactly) {
  EXPECT_EQ(resolve_virtual_kind("helm/v1", "Release").converter, &to_helm_release);
  EXPECT_EQ(resolve_virtual_kind("helm/v1", "ReleaseRevision").kind, "Secret");
  EXPECT_EQ(resolve_virtual_kind("tessaryn/v1", "CustomResourceDefinitionSummary").api_version,
            "apiextensions.k8s.io/v1");
  // Near misses: a wrong kind, a wrong letter case and an ordinary kind. Each must pass through
  // unchanged with a null converter.
  for (auto [a, k] : {std::pair{"helm/v1", "Secrets"}, {"HELM/v1", "Release"}, {"v1", "Pod"}}) {
    auto r = resolve_virtual_kind(a, k);
    EXPECT_EQ(r.api_version, a);
    EXPECT_EQ(r.kind, k);
    EXPECT_EQ(r.converter, nullptr);
  }
}

TEST(VirtualKinds, CollapseKeepsTheNewestRevisionUnderAStableUid) {
  // Three releases among seven items. For web the highest version stands in the middle, api has
  // version 5 twice, and db has a version that is text, which must lose to the number 1.
  std::vector<json::value> items{release("prod", "web", 1, "a"), release("prod", "web", 3, "b"),
                                 release("prod", "web", 2, "c"), release("prod", "api", 5, "d"),
                                 release("prod", "api", 5, "e"), release("prod", "db", "x", "f"),
                                 release("prod", "db", 1, "g")};
  auto out = collapse_helm_releases(items, "dev");
  ASSERT_EQ(out.size(), 3u);
  // Looking the results up by name keeps the test independent of their order.
  std::map<std::string, json::value> by_name;
  for (auto& o : out) by_name[std::string(o.at("metadata").at("name").as_string())] = o;
  EXPECT_EQ(by_name["web"].at("version"), 3);
  EXPECT_EQ(by_name["web"].at("metadata").at("uid"), "helm:dev/prod/web");
  EXPECT_EQ(by_name["api"].at("metadata").at("uid"), "helm:dev/prod/api");
  EXPECT_EQ(by_name["db"].at("version"), 1);
}

// The Secret of one revision whose manifest is `manifest_bytes` long.
json::value revision_secret(const std::string& name, int version, std::size_t manifest_bytes) {
  auto doc = release_doc();
  doc["name"] = name;
  doc["version"] = version;
  // One repeated letter compresses to very little, so the Secret stays small while its decoded
  // form has the full size.
  doc["manifest"] = std::string(manifest_bytes, 'm');
  auto secret = secret_with(encode(doc));
  // The fixed metadata names web.v3; it is rewritten so that every Secret has the name and uid of
  // its own revision.
  auto& meta = secret.as_object()["metadata"].as_object();
  meta["name"] = fmt::format("sh.helm.release.v1.{}.v{}", name, version);
  meta["uid"] = fmt::format("u-{}-{}", name, version);
  return secret;
}

// One release may inflate to 32 MiB at most.
TEST(VirtualKinds, AReleaseOverTheDataLimitStaysASecretBesideItsNeighbours) {
  // The manifest of "big" alone fills the 32 MiB, so the rest of its document takes it over the
  // limit. The one of "db" is 4096 bytes shorter, which leaves room for those other members and
  // keeps it just below.
  std::vector<json::value> secrets{revision_secret("web", 1, 100), revision_secret("big", 2, 32u << 20),
                                   revision_secret("db", 3, (32u << 20) - 4096)};
  auto out = collapse_helm_releases(std::move(secrets), "dev", &to_helm_release);
  ASSERT_EQ(out.size(), 3u);
  std::map<std::string, std::string> kinds;
  // A converted item is listed under its release name, one left alone under its Secret name, so
  // the keys also show which path was taken.
  for (auto& o : out) kinds[std::string(o.at("metadata").at("name").as_string())] = o.at("kind").as_string();
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"web", "Release"}, {"sh.helm.release.v1.big.v2", "Secret"}, {"db", "Release"}}));
}

// Heap bytes in use (every arena).
std::size_t heap_in_use() {
  auto m = mallinfo2();
  // uordblks leaves out blocks that malloc maps directly, which is usual for large ones such as
  // these manifests; hblkhd adds them.
  return m.uordblks + m.hblkhd;
}

TEST(VirtualKinds, CollapsingDecodesOneRevisionAtATime) {
  constexpr std::size_t kPayload = 4u << 20;
  std::vector<json::value> secrets;
  // Rising versions are the hard case, as every decoded revision replaces the one kept before it.
  for (int v = 1; v <= 6; ++v) secrets.push_back(revision_secret("web", v, kPayload));
  // Taken after the Secrets are built, so their own memory does not count.
  std::size_t base = heap_in_use();
  std::size_t most = 0;
  auto probe = [&](json::value secret) {
    // What is held when the next revision is decoded: the kept one only.
    std::size_t now = heap_in_use();
    // The heap can fall below the base as consumed Secrets are freed, and the unsigned subtraction
    // would then wrap to a huge number.
    most = std::max(most, now > base ? now - base : 0);
    return to_helm_release(std::move(secret));
  };
  auto out = collapse_helm_releases(std::move(secrets), "dev", probe);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].at("version"), 6);
  EXPECT_EQ(out[0].at("manifest").as_string().size(), kPayload);
  // Holding one decoded revision costs a little over 4 MiB, below the 8 MiB bound. Keeping all of
  // them would show about 5 * 4 = 20 MiB when the sixth is about to be decoded.
  EXPECT_LT(most, 2 * kPayload);
}

TEST(VirtualKinds, CrdSummaryDropsSchemasAndLastApplied) {
  auto crd = json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
    "metadata":{"name":"w.example.com","annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}"}},
    "spec":{"group":"example.com","versions":[{"name":"v1","schema":{"openAPIV3Schema":{}}},"odd"]}})");
  // The annotations object stays although its one entry is removed, and the version entry "odd",
  // which is not an object, passes through untouched.
  EXPECT_EQ(write_sorted(to_crd_summary(crd)),
            R"({"apiVersion":"tessaryn/v1","kind":"CustomResourceDefinitionSummary","metadata":{"annotations":{},"name":"w.example.com"},"spec":{"group":"example.com","versions":[{"name":"v1"},"odd"]}})");
}

}  // namespace
}  // namespace tessaryn
