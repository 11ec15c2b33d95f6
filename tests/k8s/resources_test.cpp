// The resource commands against the in-process fake API server: what each
// sends (journal) and what the UI gets back.
#include "k8s/resources.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>

#include "base/codec.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "fakes/apiserver/api.hpp"
#include "k8s/client.hpp"
#include "k8s/virtual_kinds.hpp"
#include "preferences.hpp"
#include "support/deep_json.hpp"
#include "support/fake_context_test.hpp"
#include "support/kube_support.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The text starts with the closing quote of the kind's name. Messages that put an API version
// between name and text drop that quote with substr(1): "'Gadget' (example.com/v1" plus ")" plus "
// was not found on this cluster...".
constexpr const char* kNotOnCluster =
    "' was not found on this cluster. This usually means the apiVersion isn't installed, or the apiVersion/kind is misspelled.";

// Takes any JSON text, not just an object: several tests pass an array to load more than one
// object at once. Malformed text makes json::parse throw, which fails the test.
json::value obj(std::string_view text) { return json::parse(text); }

// Builds the Secret in which Helm stores one revision of a release. The labels repeat owner, name,
// status and version outside the packed payload, because a label selector can match only those. In
// the raw string doubled braces are literal ones, and the numbered placeholders let ns, release
// and revision be used in any order and more than once.
std::string release_secret(const std::string& ns, const std::string& release, int revision, const std::string& status) {
  json::object doc{{"name", release}, {"namespace", ns}, {"version", revision},
                   {"info", json::object{{"status", status},
                                         {"first_deployed", "2025-01-01T00:00:00Z"},
                                         {"last_deployed", "2025-01-01T00:00:00Z"}}},
                   {"chart", json::object{{"metadata", json::object{{"name", "web"}, {"version", "1.0.0"}}}, {"values", json::object{}}}},
                   {"manifest", ""}};
  // The order matters: Helm gzips the release document and encodes it in base64, and the API
  // encodes every value under a Secret's data in base64 once more. A reader has to undo two base64
  // layers before it can gunzip.
  std::string data = base64_encode(base64_encode(gzip(json::serialize(doc))));
  return fmt::format(
      R"({{"apiVersion":"v1","kind":"Secret","type":"helm.sh/release.v1",
          "metadata":{{"name":"sh.helm.release.v1.{1}.v{2}","namespace":"{0}",
                       "labels":{{"owner":"helm","name":"{1}","status":"{3}","version":"{2}"}}}},
          "data":{{"release":"{4}"}}}})",
      ns, release, revision, status, data);
}

// The scope is the only variable part, so a test can ask for the same Widget kind as "Namespaced"
// or "Cluster". The definition carries no schema; the test for deep definitions adds its own to
// versions[0].
json::value widget_definition(const std::string& scope) {
  return obj(fmt::format(R"({{"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
      "metadata":{{"name":"widgets.example.com"}},
      "spec":{{"group":"example.com","scope":"{}","names":{{"kind":"Widget","plural":"widgets"}},
               "versions":[{{"name":"v1","served":true,"storage":true,"subresources":{{"scale":{{}}}}}}]}}}})",
                         scope));
}

// Every test talks to the app through run and then looks at two things: the Answer and the journal
// of the fake server. Objects are put straight into the fake with load, and the tests count on
// that leaving nothing in writes().
class Resources : public FakeContextTest {
 protected:
  // The arguments are taken by value, so adding the context does not alter the caller's object.
  // They must be a JSON object, as the context is set as one of its keys.
  Answer run(const std::string& command, json::value args) {
    args.as_object()["context"] = "dev";
    return call(app, command, std::move(args));
  }

  // The requests other than reads.
  std::vector<fakes::JournalEntry> writes() {
    // The entries are copied, so a result kept in a variable shows the state at that moment and
    // does not grow with later commands. Call writes() again to see newer requests.
    std::vector<fakes::JournalEntry> out;
    for (auto& e : fake.api().journal())
      if (e.method != "GET") out.push_back(e);
    return out;
  }

  // ASSERT_FALSE leaves only this helper, not the test that called it. It still has to come first,
  // because a resolved answer need not have the code, message and log keys read below.
  static void expect_error(const Answer& a, unsigned code, const std::string& message, bool log) {
    ASSERT_FALSE(a.resolved) << json::serialize(a.value);
    EXPECT_EQ(a.value.at("code").to_number<unsigned>(), code) << json::serialize(a.value);
    EXPECT_EQ(a.value.at("message").as_string(), message);
    EXPECT_EQ(a.value.at("log").as_bool(), log);
  }
};

TEST_F(Resources, ListsInANamespaceOrAcrossAllWithBothSelectorsAlwaysSent) {
  fake.api().load(obj(R"([{"apiVersion":"v1","kind":"Pod","metadata":{"name":"a","namespace":"one"}},
                          {"apiVersion":"v1","kind":"Pod","metadata":{"name":"b","namespace":"two","labels":{"app":"x"}}}])"));
  // An empty namespace means all namespaces, so the pods of both "one" and "two" are expected.
  auto all = run("list_resources", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"","fieldSelector":"","labelSelector":""})"));
  ASSERT_TRUE(all.resolved) << json::serialize(all.value);
  ASSERT_EQ(all.value.as_array().size(), 2u);
  EXPECT_FALSE(all.value.as_array()[0].as_object().contains("kind"));  // list items pass unchanged
  auto one = run("list_resources", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"two","fieldSelector":"","labelSelector":"app=x"})"));
  ASSERT_EQ(one.value.as_array().size(), 1u);
  EXPECT_EQ(one.value.as_array()[0].at("metadata").at("name"), "b");
  auto journal = fake.api().journal();
  EXPECT_EQ(journal.back().path, "/api/v1/namespaces/two/pods");
  // The empty field selector is still sent as a bare "fieldSelector=". The equals sign inside the
  // label selector is escaped to %3D so that it isn't taken for the one between key and value.
  EXPECT_EQ(journal.back().query, "fieldSelector=&labelSelector=app%3Dx");

  auto unknown = run("list_resources", obj(R"({"apiVersion":"example.com/v1","kind":"Gadget","namespace":"","fieldSelector":"","labelSelector":""})"));
  expect_error(unknown, 404, std::string("'Gadget' (example.com/v1") + ")" + std::string(kNotOnCluster).substr(1), false);
  // This goes through call rather than run, with the context spelled out. The labelSelector key is
  // left out altogether, which is refused, whereas an empty string is accepted.
  auto missing = call(app, "list_resources", obj(R"({"context":"dev","apiVersion":"v1","kind":"Pod","namespace":"","fieldSelector":""})"));
  EXPECT_FALSE(missing.resolved);
}

// The list's text is written item by item as the answer arrives; it must be
// the text the whole answer, parsed and converted, would be written as.
TEST_F(Resources, ListTextIsTheWholeAnswerParsedConvertedAndWrittenAgain) {
  // The values are ones that a rewrite of the text could easily change: escapes, a surrogate pair,
  // the smallest signed and the largest unsigned 64-bit integer, exponents, negative zero, nested
  // arrays and empty objects. Inside the raw string the backslashes reach the JSON parser as they
  // stand.
  fake.api().load(obj(R"([
    {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"esc","namespace":"a","annotations":{"q":"\"quoted\" \\ \/ \t\n\u0001"}},
     "data":{"utf8":"é ü 中 \ud83d\ude00","empty":""}},
    {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"nums","namespace":"b","labels":{}},
     "extra":{"i":-9223372036854775808,"u":18446744073709551615,"big":1.5e300,"d":0.1,"e":2E3,"z":-0.0,"deep":[[[{"x":[null,true,false]}]]]}},
    {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"bare","namespace":"b"}},
    {"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
     "metadata":{"name":"gadgets.example.com","annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}"}},
     "spec":{"group":"example.com","scope":"Cluster","names":{"kind":"Gadget","plural":"gadgets"},
             "versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":{"type":"object"}}}]}}])"));
  struct Case {
    std::string api_version, kind, path;
  };
  // ConfigMap is listed as it is, while the summary kind is virtual: it is read from the path of
  // the real definitions and each item goes through a converter. Both ways of writing an item are
  // thus compared.
  for (const Case& c : {Case{"v1", "ConfigMap", "/api/v1/configmaps"},
                        Case{"tessaryn/v1", "CustomResourceDefinitionSummary",
                             "/apis/apiextensions.k8s.io/v1/customresourcedefinitions"}}) {
    // Fetches the raw answer without the list code, as the base for the expected text. The lambda
    // captures by reference and is itself a temporary, so the coroutine has to finish within this
    // statement, before on_runtime returns.
    auto body = on_runtime([&]() -> boost::asio::awaitable<std::string> {
      auto handle = co_await get_client(*app->state, "dev");
      kube::ApiRequest r;
      r.path = c.path;
      auto text = co_await handle->client.request_text(std::move(r));
      co_return text ? text->str() : std::string();
    }());
    json::value whole = read_json(body);
    std::string expected = "[";
    // The converter is empty for a kind that needs no conversion; the loop then writes the item
    // unchanged.
    auto convert = resolve_virtual_kind(c.api_version, c.kind).converter;
    // The text starts as "[" with size 1, so the first item gets no comma and each later one does.
    for (auto& item : whole.at("items").as_array())
      expected += (expected.size() > 1 ? "," : "") + write_json(convert ? convert(std::move(item)) : item);
    expected += "]";
    auto text = on_runtime(list_objects_text("dev", "", "", *app->state, c.api_version, c.kind, ""));
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, expected) << c.kind;
    EXPECT_NE(text->find(c.kind == "ConfigMap" ? "esc" : "gadgets"), std::string::npos);  // not empty
  }
}

TEST_F(Resources, HelmReleasesCollapseToTheNewestRevisionUnderAStableUid) {
  // None of the three web revisions is superseded, so all of them match the label selector.
  // Getting down to revision 3 therefore takes a comparison of revisions behind the command; the
  // selector can't do it.
  for (int rev : {1, 3, 2}) fake.api().load(obj(release_secret("prod", "web", rev, rev == 3 ? "deployed" : "failed")));
  fake.api().load(obj(release_secret("prod", "api", 1, "deployed")));
  fake.api().load(obj(release_secret("prod", "old", 1, "superseded")));

  auto list = run("list_resources", obj(R"({"apiVersion":"helm/v1","kind":"Release","namespace":"prod","fieldSelector":"","labelSelector":""})"));
  ASSERT_TRUE(list.resolved) << json::serialize(list.value);
  // Keyed by release name, so the checks don't depend on the order in which the releases come
  // back.
  std::map<std::string, json::value> by_name;
  for (auto& r : list.value.as_array()) by_name[std::string(r.at("metadata").at("name").as_string())] = r;
  ASSERT_EQ(by_name.size(), 2u);  // web and api; the superseded one is not selected
  EXPECT_EQ(by_name["web"].at("version"), 3);
  // The uid is made up of context, namespace and release name, with no revision in it. It
  // therefore stays the same when a newer revision takes over, where the uid of the underlying
  // Secret would change.
  EXPECT_EQ(by_name["web"].at("metadata").at("uid"), "helm:dev/prod/web");
  EXPECT_EQ(by_name["web"].at("kind"), "Release");
  // Decoded, the label selector reads "owner=helm,status notin (superseded)". The filtering is
  // left to the server, so superseded payloads need not be transferred.
  EXPECT_EQ(fake.api().journal().back().query,
            "fieldSelector=&labelSelector=owner%3Dhelm%2Cstatus%20notin%20%28superseded%29");

  // A Release is asked for by its release name and gives the newest revision, with the same uid as
  // in the list.
  auto web = run("get_resource", obj(R"({"apiVersion":"helm/v1","kind":"Release","namespace":"prod","name":"web"})"));
  ASSERT_TRUE(web.resolved) << json::serialize(web.value);
  EXPECT_EQ(web.value.at("version"), 3);
  EXPECT_EQ(web.value.at("metadata").at("uid"), "helm:dev/prod/web");

  // A ReleaseRevision is asked for by the name of its Secret, so an older revision such as 2 can
  // be read as well. It keeps that name and must not share the uid of the release, or the two
  // could not be told apart.
  auto revision = run("get_resource", obj(R"({"apiVersion":"helm/v1","kind":"ReleaseRevision","namespace":"prod","name":"sh.helm.release.v1.web.v2"})"));
  ASSERT_TRUE(revision.resolved) << json::serialize(revision.value);
  EXPECT_EQ(revision.value.at("version"), 2);
  EXPECT_EQ(revision.value.at("metadata").at("name"), "sh.helm.release.v1.web.v2");
  EXPECT_NE(revision.value.at("metadata").at("uid"), "helm:dev/prod/web");
}

TEST_F(Resources, GetReadsThroughANameSelectorAndAnswersNotFound) {
  fake.api().load(obj(R"([{"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"web","namespace":"b"}},
                          {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"web","namespace":"c"}}])"));
  // With no namespace given, the name selector matches the ConfigMaps in both "b" and "c", so one
  // of them has to be chosen.
  auto any = run("get_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"","name":"web"})"));
  ASSERT_TRUE(any.resolved);
  EXPECT_EQ(any.value.at("metadata").at("namespace"), "b");  // the first of the answer
  EXPECT_EQ(fake.api().journal().back().query, "fieldSelector=metadata.name%3Dweb&labelSelector=");

  // A list that matches nothing is a normal answer for the server, so the 404 and its text are
  // made on this side from the namespace, name and kind of the request.
  auto missing = run("get_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"default","name":"web"})"));
  expect_error(missing, 404, "Resource default/web (Deployment) not found", false);

  fake.api().load(obj(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
      "metadata":{"name":"widgets.example.com","annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}"}},
      "spec":{"group":"example.com","scope":"Namespaced","names":{"kind":"Widget","plural":"widgets"},
              "versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":{}}}]}})"));
  // The summary takes the schema out of each version and removes the last-applied annotation, both
  // of which can be very large. The annotations object itself stays, though empty.
  auto summary = run("get_resource", obj(R"({"apiVersion":"tessaryn/v1","kind":"CustomResourceDefinitionSummary","namespace":"","name":"widgets.example.com"})"));
  ASSERT_TRUE(summary.resolved) << json::serialize(summary.value);
  EXPECT_EQ(summary.value.at("kind"), "CustomResourceDefinitionSummary");
  EXPECT_FALSE(summary.value.at("spec").at("versions").as_array()[0].as_object().contains("schema"));
  EXPECT_TRUE(summary.value.at("metadata").at("annotations").as_object().empty());
}

TEST(NameFieldSelector, EscapesSelectorSyntax) {
  EXPECT_EQ(name_field_selector("web"), "metadata.name=web");
  // The comma separates selector terms and the equals sign splits key from value, so each gets a
  // backslash in front. The backslash has to be doubled too, or it would be read as the start of
  // an escape: a,b=c\d becomes a\,b\=c\\d.
  EXPECT_EQ(name_field_selector(R"(a,b=c\d)"), R"(metadata.name=a\,b\=c\\d)");
}

TEST_F(Resources, CrdCatalogueGroupsDefinitionsWithTheirStorageVersion) {
  // Three cases for the choice of version: b.example.com marks its second version as the storage
  // one, a.example.com marks neither, and c.other.io has a single version that doesn't state
  // whether it is served.
  fake.api().load(obj(R"([
    {"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
     "metadata":{"name":"b.example.com","annotations":{"tessaryn.dev/crd-icon-url":"https://icons/b.svg"}},
     "spec":{"group":"example.com","scope":"Namespaced","names":{"kind":"B","plural":"bs"},
             "versions":[{"name":"v1beta1","served":true,"storage":false,
                          "additionalPrinterColumns":[{"name":"Old","type":"string","jsonPath":".x"}]},
                         {"name":"v1","served":true,"storage":true,
                          "additionalPrinterColumns":[{"name":"Age","type":"date","jsonPath":".metadata.creationTimestamp","description":"d","priority":1}]}]}},
    {"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":"a.example.com"},
     "spec":{"group":"example.com","scope":"Cluster","names":{"kind":"A","plural":"as"},
             "versions":[{"name":"v2","served":true},{"name":"v3","served":true}]}},
    {"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":"c.other.io"},
     "spec":{"group":"other.io","scope":"Namespaced","names":{"kind":"C","plural":"cs"},"versions":[{"name":"v1","storage":true}]}}])"));
  auto groups = run("list_crds", json::object{});
  ASSERT_TRUE(groups.resolved) << json::serialize(groups.value);
  EXPECT_EQ(groups.value.as_object().size(), 2u);
  // The fake lists by name: a.example.com before b.example.com.
  EXPECT_EQ(json::serialize(groups.value.at("example.com")),
            R"([{"version":"v2","kind":"A","scope":"Cluster","name":"a.example.com","columns":[],"iconUrl":null},)"
            R"({"version":"v1","kind":"B","scope":"Namespaced","name":"b.example.com",)"
            R"("columns":[{"type":"date","name":"Age","jsonPath":".metadata.creationTimestamp"}],"iconUrl":"https://icons/b.svg"}])");
  EXPECT_EQ(fake.api().journal().back().path, "/apis/apiextensions.k8s.io/v1/customresourcedefinitions");
  // Unlike list_resources, this command sends no selectors, not even empty ones.
  EXPECT_EQ(fake.api().journal().back().query, "");
}

TEST_F(Resources, DeepDefinitionsAndObjectsAreListed) {
  // A definition whose schema nests 33 levels (counted from the definition),
  // as real operators' definitions do.
  json::value schema = json::object{{"type", "string"}};
  // Each turn adds two levels, the object and its properties, so 13 turns add 26. With the
  // innermost object, the items wrapper below and the five levels from the definition down to
  // "schema", that makes 33. Boost.JSON's parser stops at 32 levels by default, so a reader with
  // default options would fail here.
  for (int i = 0; i < 13; ++i) schema = json::object{{"type", "object"}, {"properties", json::object{{"p", std::move(schema)}}}};
  schema = json::object{{"type", "object"}, {"items", std::move(schema)}};  // one level more
  json::value crd = widget_definition("Namespaced");
  crd.at("spec").at("versions").at(0).as_object()["schema"] = json::object{{"openAPIV3Schema", std::move(schema)}};
  fake.api().load(crd);
  auto groups = run("list_crds", json::object{});
  ASSERT_TRUE(groups.resolved) << json::serialize(groups.value);
  EXPECT_EQ(groups.value.at("example.com").at(0).at("kind"), "Widget");

  // An object as deep as the reader allows, counted from the list answer:
  // the list, its items, the object and the field.
  json::value deep = obj(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"deep","namespace":"shop"}})");
  // The answer object, its items array and the ConfigMap use up three levels, which leaves
  // json_max_depth - 3 for the value of the field. One level more would go past the limit.
  deep.as_object()["deep"] = nested_value(json_max_depth - 3);
  fake.api().load(deep);
  auto list = run("list_resources", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"shop","fieldSelector":"","labelSelector":""})"));
  // The output on failure is cut to 300 characters, as the nested value would otherwise flood it.
  ASSERT_TRUE(list.resolved) << json::serialize(list.value).substr(0, 300);
  ASSERT_EQ(list.value.as_array().size(), 1u);
  EXPECT_EQ(write_json(list.value.at(0).at("deep")), nested_json(json_max_depth - 3));
  // Both values are moved into release_json as the last step, so nothing may read them after this.
  release_json(std::move(list.value));
  release_json(std::move(deep));
}

TEST_F(Resources, CreateSendsOneDocumentUnderTheFieldManager) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
  // The leading "---" only opens the document and must not count as a second one. The plain word
  // yes has to stay a string instead of becoming true, and the quoted "1.10" must keep its
  // trailing zero.
  auto made = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"shop",
      "content":"---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cfg\ndata:\n  a: yes\n  b: \"1.10\"\n"})"));
  ASSERT_TRUE(made.resolved) << json::serialize(made.value);
  EXPECT_FALSE(made.value.at("metadata").at("uid").as_string().empty());
  EXPECT_EQ(made.value.at("metadata").at("namespace"), "shop");  // the namespace of the path
  EXPECT_EQ(made.value.at("data").at("a"), "yes");
  EXPECT_EQ(made.value.at("data").at("b"), "1.10");
  auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].method, "POST");
  EXPECT_EQ(w[0].path, "/api/v1/namespaces/shop/configmaps");
  EXPECT_EQ(w[0].query, "fieldManager=tessaryn");

  // The same name a second time: the server's conflict is passed on with its code, and the reason
  // AlreadyExists is appended to the message.
  auto again = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"shop",
      "content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cfg\n"})"));
  expect_error(again, 409, "configmaps \"cfg\" already exists: AlreadyExists", false);
}

TEST_F(Resources, DebugLogOfACreateHoldsNoSecret) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
  std::FILE* log = std::tmpfile();
  // From here until the next init the log goes to a temporary file at debug level, the level at
  // which the request line checked below appears.
  logging::init({.level = logging::Level::Debug, .console = log});
  auto made = run("create_resource", obj(R"({"apiVersion":"v1","kind":"Secret","namespace":"shop",
      "content":"apiVersion: v1\nkind: Secret\nmetadata:\n  name: db\nstringData:\n  pw: opensesame\n"})"));
  // The logger has to let go of the file before it is closed below, or later messages would be
  // written to a closed stream. This also comes before the first ASSERT, because a failed one
  // leaves the test at once and would skip the reset.
  logging::init({});
  // Apart from going back to the start, C requires a repositioning call between writing to a
  // stream and reading from it.
  std::rewind(log);
  std::string text;
  // The loop condition declares n and ends the loop when fread returns 0.
  for (char buf[4096]; std::size_t n = std::fread(buf, 1, sizeof buf, log);) text.append(buf, n);
  std::fclose(log);
  ASSERT_TRUE(made.resolved) << json::serialize(made.value);
  // Finding the request line shows that the log was captured at all; without it, the absence of
  // the password would prove nothing.
  EXPECT_NE(text.find("[tessaryn::kube] POST /api/v1/namespaces/shop/secrets\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("opensesame"), std::string::npos) << text;
}

TEST_F(Resources, CreateChecksScopeBeforeParsingAndRefusesBadDocumentsUnsent) {
  fake.api().load(widget_definition("Namespaced"));
  struct Case {
    const char* name;
    const char* args;
    unsigned code;
    std::string message;
    bool log;
  };
  // The first content is broken YAML, yet the error is about the namespace, which shows that the
  // scope is checked before the content is parsed. The second shows that a virtual kind, though it
  // can be listed and read, is treated as unknown when creating.
  const Case cases[] = {
      {"namespaced custom kind without namespace, broken YAML",
       R"({"apiVersion":"example.com/v1","kind":"Widget","namespace":"","content":"a: [1"})", 404,
       "'Widget' is a namespaced resource, but no namespace was provided.", false},
      {"virtual release kind is not mapped",
       R"({"apiVersion":"helm/v1","kind":"Release","namespace":"x","content":"a: 1"})", 404,
       std::string("'Release' (helm/v1") + ")" + std::string(kNotOnCluster).substr(1), false},
  };
  for (const auto& c : cases) {
    auto a = run("create_resource", obj(c.args));
    SCOPED_TRACE(c.name);
    expect_error(a, c.code, c.message, c.log);
  }
  // One call creates one object, so content with two documents is refused as a whole and not even
  // the first is sent.
  auto two = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"x",
      "content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: a\n---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: b\n"})"));
  ASSERT_FALSE(two.resolved);
  EXPECT_EQ(two.value.at("code"), 0);
  EXPECT_EQ(two.value.at("log"), true);
  // Here a holds ten entries, and each of b to j below holds ten aliases of the one before.
  // Expanded, j alone would have 10 to the power of 10 entries from a text of about ten lines, so
  // the refusal has to come before the aliases are fully expanded.
  std::string laughs = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: lol\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) laughs += fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n", c, char(c - 1));
  // This is valid YAML, but a sequence at the top level can't be an object.
  auto list = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"x","content":"- a\n- b\n"})"));
  ASSERT_FALSE(list.resolved);
  EXPECT_EQ(list.value.at("code"), 0);
  auto bomb = run("create_resource", json::object{{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"namespace", "x"}, {"content", laughs}});
  ASSERT_FALSE(bomb.resolved);
  EXPECT_EQ(bomb.value.at("code"), 0);
  // Checked before the next call, because that one does reach the server and adds an entry.
  EXPECT_TRUE(writes().empty());

  // A built-in namespaced kind without a namespace reaches the server, which refuses the collection.
  auto wide = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"",
      "content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: a\n"})"));
  ASSERT_FALSE(wide.resolved);
  EXPECT_EQ(wide.value.at("code"), 405);
  EXPECT_EQ(writes().size(), 1u);
}

TEST_F(Resources, CreateOfAClusterScopedCustomKindInANamespaceIsRefused) {
  fake.api().load(widget_definition("Cluster"));
  // The content lacks metadata and isn't a usable Widget, but the scope error comes first.
  auto a = run("create_resource", obj(R"({"apiVersion":"example.com/v1","kind":"Widget","namespace":"default","content":"a: 1"})"));
  expect_error(a, 404,
               "'Widget' is a cluster-scoped resource and doesn't belong to a namespace, but namespace 'default' was provided.",
               false);
  // Without quotes 1.10 is a number and becomes 1.1, unlike the quoted "1.10" in the ConfigMap
  // test; yes stays a string here too.
  auto ok = run("create_resource", obj(R"({"apiVersion":"example.com/v1","kind":"Widget","namespace":"",
      "content":"apiVersion: example.com/v1\nkind: Widget\nmetadata:\n  name: w\nspec:\n  plain: 1.10\n  word: yes\n"})"));
  ASSERT_TRUE(ok.resolved) << json::serialize(ok.value);
  EXPECT_EQ(ok.value.at("spec").at("plain"), 1.1);
  EXPECT_EQ(ok.value.at("spec").at("word"), "yes");
  EXPECT_EQ(writes().back().path, "/apis/example.com/v1/widgets");
}

TEST_F(Resources, PatchSendsTheStrategyContentTypeAndSortedBody) {
  fake.api().load(obj(R"([{"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}},
      {"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
       "spec":{"template":{"spec":{"containers":[{"name":"app","image":"app:1"},{"name":"side","image":"side:1"}]}}}}])"));
  // The body is JSON text inside a JSON string. It is parsed and written again with sorted keys at
  // every depth: spec, b, a becomes a, b, spec, and d, c inside a becomes c, d.
  auto cordon = run("patch_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n1",
      "body":"{\"spec\":{\"unschedulable\":true},\"b\":1,\"a\":{\"d\":1,\"c\":2}}","strategy":"merge"})"));
  ASSERT_TRUE(cordon.resolved) << json::serialize(cordon.value);
  // A patch resolves to null; the changed object has to be read again, as is done below with
  // get_resource.
  EXPECT_TRUE(cordon.value.is_null());
  auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].method, "PATCH");
  EXPECT_EQ(w[0].path, "/api/v1/nodes/n1");
  EXPECT_EQ(w[0].query, "fieldManager=tessaryn");
  EXPECT_EQ(w[0].content_type, "application/merge-patch+json");
  EXPECT_EQ(w[0].body, R"({"a":{"c":2,"d":1},"b":1,"spec":{"unschedulable":true}})");

  // A JSON patch is an array of operations, and its path addresses the container by index, here 0
  // for "app".
  auto image = run("patch_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web",
      "body":"[{\"op\":\"replace\",\"path\":\"/spec/template/spec/containers/0/image\",\"value\":\"app:2\"}]","strategy":"json"})"));
  ASSERT_TRUE(image.resolved) << json::serialize(image.value);
  EXPECT_EQ(writes().back().content_type, "application/json-patch+json");
  // The strategic strategy merges containers by name, so sending only "side" leaves "app" in
  // place. A plain merge patch would replace the whole array and drop "app".
  auto side = run("patch_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web",
      "body":"{\"spec\":{\"template\":{\"spec\":{\"containers\":[{\"name\":\"side\",\"image\":\"side:2\"}]}}}}","strategy":"strategic"})"));
  ASSERT_TRUE(side.resolved) << json::serialize(side.value);
  EXPECT_EQ(writes().back().content_type, "application/strategic-merge-patch+json");
  auto now = run("get_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web"})"));
  EXPECT_EQ(json::serialize(now.value.at("spec").at("template").at("spec").at("containers")),
            R"([{"name":"app","image":"app:2"},{"name":"side","image":"side:2"}])");

  // The name is well formed but no such node exists, so this error comes from the server, and the
  // patch does show up in the journal.
  auto gone = run("patch_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n9","body":"{}","strategy":"merge"})"));
  ASSERT_FALSE(gone.resolved);
  EXPECT_EQ(gone.value.at("code"), 404);
}

TEST_F(Resources, PatchRefusesBadInputBeforeSending) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}})"));
  struct Case {
    const char* name;
    const char* body;
    const char* strategy;
    const char* object;
    unsigned code;
    std::string prefix;
    bool log;
  };
  // The cases fix the order of the checks: the body is parsed first, then the strategy is compared
  // with its case respected, then the shape is checked, where a JSON patch must be an array and
  // not a bare operation. An empty prefix matches every message, so those rows check only code and
  // log.
  const Case cases[] = {
      {"body not JSON", "{\"a\":", "merge", "n1", 0, "", true},
      {"body not JSON wins over a bad strategy", "nope", "Merge", "n1", 0, "", true},
      {"strategy in other case", "{}", "Merge", "n1", 400, "Unsupported patch strategy: Merge", false},
      {"apply is not offered", "{}", "apply", "n1", 400, "Unsupported patch strategy: apply", false},
      {"bare operation", "{\"op\":\"replace\",\"path\":\"/a\",\"value\":1}", "json", "n1", 400, "Invalid JSON Patch body: ", false},
      {"empty name", "{}", "merge", "", 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::object args{{"apiVersion", "v1"}, {"kind", "Node"}, {"namespace", ""}, {"name", c.object},
                      {"body", c.body}, {"strategy", c.strategy}};
    auto a = run("patch_resource", args);
    ASSERT_FALSE(a.resolved);
    EXPECT_EQ(a.value.at("code").to_number<unsigned>(), c.code);
    EXPECT_EQ(a.value.at("log").as_bool(), c.log);
    EXPECT_TRUE(a.value.at("message").as_string().starts_with(c.prefix)) << a.value.at("message");
  }
  // The parser's position is part of the message, so the user can find the mistake in the text.
  auto not_json = run("patch_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n1","body":"{\"a\":","strategy":"merge"})"));
  EXPECT_NE(std::string(not_json.value.at("message").as_string()).find(" at line 1 column "), std::string::npos);
  // Covers all calls above: a single PATCH sent by one of them would show up here.
  EXPECT_TRUE(writes().empty());
}

TEST_F(Resources, FieldManagerIsCutTo40CharactersAndRefusedPast128Bytes) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}})"));
  auto prefs = default_preferences();
  // The spaces are trimmed before the cut. Cutting first would count the two leading ones and
  // leave 38 letters instead of 40.
  prefs.experimental.fieldManager = "  " + std::string(50, 'm') + " ";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the next command runs.
  std::ofstream(preferences_path(*app)) << write_preferences_pretty(prefs);
  auto ok = run("patch_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n1","body":"{}","strategy":"merge"})"));
  ASSERT_TRUE(ok.resolved) << json::serialize(ok.value);
  EXPECT_EQ(writes().back().query, "fieldManager=" + std::string(40, 'm'));

  std::string wide;
  // Each character takes four bytes in UTF-8. The value passes the limit of 40 characters uncut,
  // yet at 160 bytes it exceeds the limit of 128 bytes, so the cut alone doesn't guarantee a valid
  // field manager.
  for (int i = 0; i < 40; ++i) wide += "\xF0\x9F\x98\x80";  // 40 characters, 160 bytes
  prefs.experimental.fieldManager = wide;
  std::ofstream(preferences_path(*app)) << write_preferences_pretty(prefs);
  // The preferences were rewritten while the app was running, and the new value already counts
  // here. Scale and create are refused alike, so only the first patch is in the journal at the
  // end.
  auto refused = run("scale_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n1","replicas":1})"));
  ASSERT_FALSE(refused.resolved);
  EXPECT_EQ(refused.value.at("code"), 0);
  auto created = run("create_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"default",
      "content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cfg\n"})"));
  ASSERT_FALSE(created.resolved);
  EXPECT_EQ(created.value.at("message"), "fieldManager may not be longer than 128 bytes, got 160");
  EXPECT_EQ(writes().size(), 1u);
}

TEST_F(Resources, DeleteSendsOptionsAndTreatsAMissingObjectAsDeleted) {
  struct Case {
    const char* flags;
    const char* body;
  };
  // An orphan flag that is absent or null counts as false and gives Background. Force adds a grace
  // period of 0 and leaves the propagation policy alone, so the two flags combine freely.
  const Case cases[] = {
      {R"("force":false)", R"({"propagationPolicy":"Background"})"},
      {R"("force":false,"orphan":null)", R"({"propagationPolicy":"Background"})"},
      {R"("force":true,"orphan":false)", R"({"gracePeriodSeconds":0,"propagationPolicy":"Background"})"},
      {R"("force":false,"orphan":true)", R"({"propagationPolicy":"Orphan"})"},
      {R"("force":true,"orphan":true)", R"({"gracePeriodSeconds":0,"propagationPolicy":"Orphan"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // The Deployment is loaded again on each turn because the previous turn deleted it; otherwise
    // the status would be 404 instead of 200.
    fake.api().load(obj(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"}})"));
    auto a = run("delete_resource",
                 obj(fmt::format(R"({{"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web",{}}})", c.flags)));
    ASSERT_TRUE(a.resolved) << json::serialize(a.value);
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(writes().back().path, "/apis/apps/v1/namespaces/shop/deployments/web");
    EXPECT_EQ(writes().back().body, c.body);
    EXPECT_EQ(writes().back().status, 200u);
  }
  // The last turn has removed the object, so the server answers 404. The command still resolves,
  // since the wanted state has been reached.
  auto again = run("delete_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","force":false})"));
  ASSERT_TRUE(again.resolved);
  EXPECT_EQ(writes().back().status, 404u);

  // A pod without force stays, marked for deletion: the object answer also counts as done.
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"p","namespace":"ns"}})"));
  auto pod = run("delete_resource", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"ns","name":"p","force":false})"));
  ASSERT_TRUE(pod.resolved);
  EXPECT_EQ(writes().back().path, "/api/v1/namespaces/ns/pods/p");

  std::size_t sent = writes().size();
  // The force flag has to be given, unlike orphan: leaving it out is an error and nothing is sent.
  auto no_force = run("delete_resource", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"ns","name":"p"})"));
  EXPECT_FALSE(no_force.resolved);
  // An empty name would leave the path of the whole collection, and ".." could be read as a step
  // up to another path. A DELETE on either could hit far more than one pod, so both are refused
  // even with force.
  for (const char* name : {"", ".."}) {
    SCOPED_TRACE(name);
    auto refused = run("delete_resource", json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"namespace", "ns"},
                                                       {"name", name}, {"force", true}});
    ASSERT_FALSE(refused.resolved);
    EXPECT_EQ(refused.value.at("code"), 0);
  }
  EXPECT_EQ(writes().size(), sent);

  // Names are one path segment each.
  auto odd = run("delete_resource", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"a/b","name":"p?x=1","force":true})"));
  EXPECT_TRUE(odd.resolved);
  EXPECT_EQ(writes().back().path, "/api/v1/namespaces/a%2Fb/pods/p%3Fx%3D1");
}

TEST_F(Resources, DeleteRefusalCarriesTheStatusMessageAlone) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}})"));
  // The fault makes the fake refuse this one DELETE. The message must arrive word for word,
  // without an appended reason such as the one a create conflict carries.
  fake.api().add_fault({.path = "/api/v1/nodes/n1", .method = "DELETE", .status = 403, .message = "nodes \"n1\" is forbidden"});
  auto a = run("delete_resource", obj(R"({"apiVersion":"v1","kind":"Node","namespace":"","name":"n1","force":false})"));
  expect_error(a, 403, "nodes \"n1\" is forbidden", false);
}

TEST_F(Resources, ScaleWritesReplicasThroughTheSubresource) {
  fake.api().load(obj(R"([{"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},"spec":{"replicas":1}},
                          {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cfg","namespace":"shop"}}])"));
  // Zero comes second on purpose: it has to be sent as a real value and not be taken for a missing
  // one, and the read after the loop must find it stored.
  for (unsigned n : {3u, 0u}) {
    auto a = run("scale_resource", obj(fmt::format(R"({{"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","replicas":{}}})", n)));
    ASSERT_TRUE(a.resolved) << json::serialize(a.value);
    EXPECT_TRUE(a.value.is_null());
    auto w = writes().back();
    EXPECT_EQ(w.path, "/apis/apps/v1/namespaces/shop/deployments/web/scale");
    EXPECT_EQ(w.query, "fieldManager=tessaryn");
    EXPECT_EQ(w.content_type, "application/merge-patch+json");
    EXPECT_EQ(w.body, fmt::format(R"({{"spec":{{"replicas":{}}}}})", n));
  }
  auto now = run("get_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web"})"));
  EXPECT_EQ(now.value.at("spec").at("replicas"), 0);

  std::size_t sent = writes().size();
  // Replicas must be an unsigned 32-bit whole number: 4294967296 is one more than the largest,
  // 4294967295. A number in quotes isn't converted. All four are refused before a request is made.
  for (const char* bad : {"-1", "2.5", "4294967296", "\"3\""}) {
    SCOPED_TRACE(bad);
    auto a = run("scale_resource", obj(fmt::format(R"({{"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","replicas":{}}})", bad)));
    EXPECT_FALSE(a.resolved);
  }
  EXPECT_EQ(writes().size(), sent);

  // A ConfigMap has no scale subresource, so the 404 comes from the server and is passed on.
  auto no_scale = run("scale_resource", obj(R"({"apiVersion":"v1","kind":"ConfigMap","namespace":"shop","name":"cfg","replicas":2})"));
  ASSERT_FALSE(no_scale.resolved);
  EXPECT_EQ(no_scale.value.at("code"), 404);

  // An answer that is no Scale is unreadable, though the server took the change.
  fake.api().add_fault({.path = "/apis/apps/v1/namespaces/shop/deployments/web/scale", .status = 200});
  auto odd = run("scale_resource", obj(R"({"apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","replicas":2})"));
  ASSERT_FALSE(odd.resolved);
  EXPECT_EQ(odd.value.at("code"), 0);
}

TEST_F(Resources, PodResizeSendsAStrategicPatchToTheResizeSubresource) {
  fake.api().load(obj(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"p","namespace":"ns"},
      "spec":{"containers":[{"name":"app","resources":{"limits":{"cpu":"1"}}}]}})"));
  // No apiVersion or kind is passed, as the command works on pods alone. The body has resources
  // before name, and the sent one has name first: keys are sorted inside array elements too, while
  // the order of the elements stays.
  auto a = run("patch_pod_resize", obj(R"({"namespace":"ns","name":"p",
      "body":"{\"spec\":{\"containers\":[{\"resources\":{\"limits\":{\"cpu\":\"2\"}},\"name\":\"app\"}]}}"})"));
  ASSERT_TRUE(a.resolved) << json::serialize(a.value);
  auto w = writes().back();
  EXPECT_EQ(w.path, "/api/v1/namespaces/ns/pods/p/resize");
  EXPECT_EQ(w.content_type, "application/strategic-merge-patch+json");
  EXPECT_EQ(w.body, R"({"spec":{"containers":[{"name":"app","resources":{"limits":{"cpu":"2"}}}]}})");
  auto pod = run("get_resource", obj(R"({"apiVersion":"v1","kind":"Pod","namespace":"ns","name":"p"})"));
  EXPECT_EQ(pod.value.at("spec").at("containers").as_array()[0].at("resources").at("limits").at("cpu"), "2");

  auto empty_ns = run("patch_pod_resize", obj(R"({"namespace":"","name":"p","body":"{}"})"));
  ASSERT_FALSE(empty_ns.resolved);
  EXPECT_EQ(empty_ns.value.at("code"), 404);

  // The count is taken after the call with the empty namespace, so it covers only the malformed
  // body that follows.
  std::size_t sent = writes().size();
  auto bad = run("patch_pod_resize", obj(R"({"namespace":"ns","name":"p","body":"{"})"));
  ASSERT_FALSE(bad.resolved);
  EXPECT_EQ(bad.value.at("code"), 0);
  EXPECT_EQ(bad.value.at("log"), true);
  EXPECT_EQ(writes().size(), sent);
}

}  // namespace
}  // namespace tessaryn
