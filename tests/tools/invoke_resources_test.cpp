// tessaryn-invoke scripts of the resource commands against the fake-apiserver
// binary, with kubectl reading and writing the same objects.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/codec.hpp"
#include "base/json.hpp"
#include "support/kube_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Drives tessaryn-invoke scripts against a fake API server process and checks them from three
// sides: the tool's answers, the write requests in the server's journal, and what kubectl reads
// and writes on the same server. A test loads its objects through the server's control path, runs
// a script in one process and compares answers by position, so commands and indexes must be
// changed together. The journal tells a request the server refused from input the tool turned down
// by itself. Helm releases are made here as Secrets that differ only in their revision.
std::string release_secret(int revision) {
  json::object doc{{"name", "web"}, {"namespace", "prod"}, {"version", revision}, {"manifest", ""},
                   {"info", json::object{{"status", "deployed"}, {"first_deployed", "2025-01-01T00:00:00Z"},
                                         {"last_deployed", "2025-01-01T00:00:00Z"}}},
                   {"chart", json::object{{"metadata", json::object{{"name", "web"}, {"version", "1.0.0"}}},
                                          {"values", json::object{}}}}};
  // Helm stores a release as base64 of gzipped JSON, and the data of a Secret is base64 once more,
  // hence the two calls. Doubled braces are literal braces to fmt; revision 3 gives the name
  // sh.helm.release.v1.web.v3.
  return fmt::format(R"({{"apiVersion":"v1","kind":"Secret","type":"helm.sh/release.v1",
      "metadata":{{"name":"sh.helm.release.v1.web.v{0}","namespace":"prod","labels":{{"owner":"helm","name":"web","status":"deployed"}}}},
      "data":{{"release":"{1}"}}}})",
                     revision, base64_encode(base64_encode(gzip(json::serialize(doc)))));
}

// GoogleTest builds a new fixture for each test, so objects and journal entries do not carry over
// from one test to the next.
class InvokeResources : public ::testing::Test {
 protected:
  TempDir dir;
  TempHome home;
  // Declared after the directory and so destroyed before it, while the kubeconfig's directory
  // still exists.
  std::unique_ptr<FakeApiserverProcess> fake;

  void SetUp() override { fake = std::make_unique<FakeApiserverProcess>(dir / "fake.yaml"); }

  std::map<std::string, std::string> env() {
    auto e = home.env();
    e["KUBECONFIG"] = (dir / "fake.yaml").string();
    // Empty values keep a proxy set on the machine from coming between the tools and the local
    // server.
    for (const char* k : {"NO_PROXY", "no_proxy", "HTTPS_PROXY", "https_proxy"}) e[k] = "";
    return e;
  }

  // Returns the answers to the script's own commands, in order. The exit status is not checked,
  // because several scripts contain commands that are meant to be rejected.
  std::vector<json::value> invoke(const std::string& script) {
    // The kubeconfig locations are loaded by the first list of contexts.
    auto r = run_tool({TESSARYN_INVOKE_BIN, "--timeout", "20"}, env(), "list_contexts {}\n" + script);
    auto a = invoke_answers(r.out);
    // Drops the answer to the added list_contexts, so that index 0 is the script's first command.
    // If nothing was printed the result stays empty, and the size check in the test reports it.
    if (!a.empty()) a.erase(a.begin());
    return a;
  }

  // Runs kubectl with the same environment and user context as the tool. A failure is recorded but
  // does not stop the test, so the caller may get empty output.
  std::string kubectl(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/kubectl");
    args.push_back("--context=fake-token");
    auto r = run_tool(args, env());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  // Takes one object or a JSON array of them. kubectl posts the file as it is to the control path,
  // without treating it as a resource.
  void load(const std::string& objects) {
    auto file = dir.write("objects.json", objects);
    kubectl({"create", "--raw", "/_fake/objects", "-f", file.string()});
  }

  // The writes in the journal.
  std::vector<json::value> writes() {
    std::vector<json::value> out;
    json::value journal = json::parse(kubectl({"get", "--raw", "/_fake/journal"}));
    // Both conditions are needed: load() is itself a POST, to a path under /_fake, and would
    // otherwise count as a write of the command under test.
    for (auto& e : journal.as_array())
      if (e.at("method") != "GET" && !e.at("path").as_string().starts_with("/_fake")) out.push_back(e);
    return out;
  }
};

// A list's answer is printed as the command wrote it: the line holds the
// items of the API server's answer, each written again, byte for byte.
TEST_F(InvokeResources, AListIsPrintedAsTheCommandWroteIt) {
  // The values cover what rewriting could change: an escaped quote, a backslash, a non-ASCII
  // letter, a control character, a fraction, a negative number and a null.
  load(R"([{"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"a","namespace":"shop"},"data":{"q":"\"é\" \\ \u0007"}},
           {"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"b","namespace":"shop"},"extra":[1.5,-2,{"x":null}]}])");
  json::value served = json::parse(kubectl({"get", "--raw", "/api/v1/namespaces/shop/configmaps"}));
  // The expected line is built from the server's own answer, so fields the server adds are covered
  // too.
  std::string expected = R"({"kind":"resolve","value":)" + write_json(served.at("items")) + "}";
  // Calls the tool directly, because invoke() returns parsed values and this test compares bytes.
  auto r = run_tool({TESSARYN_INVOKE_BIN, "--timeout", "20"}, env(),
                    "list_contexts {}\n"
                    R"(list_resources {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"shop","fieldSelector":"","labelSelector":""})"
                    "\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Searching from size - 2 steps over the final newline. For "a\nb\n" the search starts at 2 and
  // finds 1, so the last line is "b\n". With a single line the result is npos, and adding 1 wraps
  // to 0, which takes the whole text.
  auto last = r.out.rfind('\n', r.out.size() - 2);
  EXPECT_EQ(r.out.substr(last + 1), expected + "\n");
}

TEST_F(InvokeResources, CommandsAgainstTheFakeBinary) {
  // The revisions are loaded as 1, 3, 2, so taking the first or the last one would not give the
  // newest.
  load("[" + release_secret(1) + "," + release_secret(3) + "," + release_secret(2) + R"(,
    {"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},"spec":{"replicas":1}},
    {"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":"widgets.example.com"},
     "spec":{"group":"example.com","scope":"Namespaced","names":{"kind":"Widget","plural":"widgets"},
             "versions":[{"name":"v1beta1","served":true,"storage":false},
                         {"name":"v1","served":true,"storage":true,"additionalPrinterColumns":[{"name":"Size","type":"integer","jsonPath":".spec.size"}]}]}}])");
  auto a = invoke(R"(list_resources {"context":"fake-token","apiVersion":"helm/v1","kind":"Release","namespace":"","fieldSelector":"","labelSelector":""}
get_resource {"context":"fake-token","apiVersion":"apps/v1","kind":"Deployment","namespace":"default","name":"web"}
patch_resource {"context":"fake-token","apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","body":"{\"spec\":{\"paused\":true},\"metadata\":{\"labels\":{\"b\":\"1\",\"a\":\"2\"}}}","strategy":"merge"}
delete_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"shop","name":"none","force":false}
scale_resource {"context":"fake-token","apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"web","replicas":4}
create_resource {"context":"fake-token","apiVersion":"example.com/v1","kind":"Widget","namespace":"","content":"kind: Widget"}
create_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"","content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n"}
list_crds {"context":"fake-token"}
list_resources {"context":"fake-token","apiVersion":"example.com/v1","kind":"Gadget","namespace":"","fieldSelector":"","labelSelector":""}
)");
  ASSERT_EQ(a.size(), 9u);
  const auto& releases = a[0].at("value").as_array();
  // Three Secrets of the same release make one entry, the one with revision 3.
  ASSERT_EQ(releases.size(), 1u) << json::serialize(a[0]);
  EXPECT_EQ(releases[0].at("version"), 3);
  EXPECT_EQ(releases[0].at("metadata").at("uid"), "helm:fake-token/prod/web");
  EXPECT_EQ(a[1].at("kind"), "reject");
  EXPECT_EQ(a[1].at("value").at("code"), 404);
  // The Deployment exists in shop but is asked for in default, and the message names the place
  // that was searched.
  EXPECT_EQ(a[1].at("value").at("message"), "Resource default/web (Deployment) not found");
  EXPECT_EQ(a[2].at("value"), nullptr);
  EXPECT_EQ(a[3].at("kind"), "resolve");
  // Deleting an object that does not exist resolves with null, although the journal below shows
  // that the server answered 404.
  EXPECT_EQ(a[3].at("value"), nullptr);
  EXPECT_EQ(a[4].at("value"), nullptr);
  // The Widget's definition says it is namespaced, so the command is refused before anything is
  // written; no entry for it appears in the journal.
  EXPECT_EQ(a[5].at("value").at("message"), "'Widget' is a namespaced resource, but no namespace was provided.");
  // The ConfigMap without a namespace does go out, to the path of the whole collection, and the
  // 405 is passed on.
  EXPECT_EQ(a[6].at("value").at("code"), 405);
  // Both versions are served, but only v1, the storage version, is listed, with its printer
  // columns.
  EXPECT_EQ(json::serialize(a[7].at("value")),
            R"({"example.com":[{"version":"v1","kind":"Widget","scope":"Namespaced","name":"widgets.example.com",)"
            R"("columns":[{"type":"integer","name":"Size","jsonPath":".spec.size"}],"iconUrl":null}]})");
  // The group is known to the server and the kind is not, which is answered with a message of its
  // own rather than as a missing object.
  EXPECT_EQ(a[8].at("value").at("code"), 404);
  EXPECT_EQ(a[8].at("value").at("message"),
            "'Gadget' (example.com/v1) was not found on this cluster. This usually means the apiVersion isn't "
            "installed, or the apiVersion/kind is misspelled.");

  auto w = writes();
  ASSERT_EQ(w.size(), 4u);  // patch, delete, scale and the refused collection create
  EXPECT_EQ(w[0].at("method"), "PATCH");
  EXPECT_EQ(w[0].at("path"), "/apis/apps/v1/namespaces/shop/deployments/web");
  EXPECT_EQ(w[0].at("query"), "fieldManager=tessaryn");
  EXPECT_EQ(w[0].at("contentType"), "application/merge-patch+json");
  // The command gave spec before metadata and label b before a; the recorded body has the keys
  // sorted at both levels.
  EXPECT_EQ(w[0].at("body"), R"({"metadata":{"labels":{"a":"2","b":"1"}},"spec":{"paused":true}})");
  EXPECT_EQ(w[1].at("method"), "DELETE");
  EXPECT_EQ(w[1].at("status"), 404);
  // Scaling patches no Deployment directly: it goes to the scale subresource and carries only the
  // replica count.
  EXPECT_EQ(w[2].at("path"), "/apis/apps/v1/namespaces/shop/deployments/web/scale");
  EXPECT_EQ(w[2].at("body"), R"({"spec":{"replicas":4}})");
  EXPECT_EQ(w[3].at("path"), "/api/v1/configmaps");
}

TEST_F(InvokeResources, ACreateIntoAMissingNamespaceNamesTheNamespace) {
  load(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":"widgets.example.com"},
     "spec":{"group":"example.com","scope":"Namespaced","names":{"kind":"Widget","plural":"widgets"},
             "versions":[{"name":"v1","served":true,"storage":true}]}})");
  auto a = invoke(R"(create_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"nowhere","content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n"}
create_resource {"context":"fake-token","apiVersion":"example.com/v1","kind":"Widget","namespace":"nowhere","content":"apiVersion: example.com/v1\nkind: Widget\nmetadata:\n  name: w\n"}
create_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"default","content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: c\n"}
)");
  ASSERT_EQ(a.size(), 3u);
  // A built-in kind and a custom one must give the same message, so both answers are held to one
  // expected value.
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(a[i].at("kind"), "reject") << i;
    EXPECT_EQ(a[i].at("value"), json::parse(R"({"code":404,"log":false,"message":"The namespace \"nowhere\" was not found on this cluster."})"))
        << i;
  }
  // The same ConfigMap goes into default without trouble, so the rejections above come from the
  // namespace and not from the content.
  EXPECT_EQ(a[2].at("kind"), "resolve") << json::serialize(a[2]);
}

TEST_F(InvokeResources, BadInputIsRefusedWithoutARequest) {
  load(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"}})");
  // Three kinds of bad input: a patch body without its colon, an unknown strategy, and content
  // that holds two YAML documents.
  auto a = invoke(R"(patch_resource {"context":"fake-token","apiVersion":"v1","kind":"Node","namespace":"","name":"n1","body":"{\"a\" 1}","strategy":"merge"}
patch_resource {"context":"fake-token","apiVersion":"v1","kind":"Node","namespace":"","name":"n1","body":"{}","strategy":"replace"}
create_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"x","content":"a: 1\n---\nb: 2\n"}
)");
  ASSERT_EQ(a.size(), 3u);
  std::string m = std::string(a[0].at("value").at("message").as_string());
  EXPECT_NE(m.find(" at line 1 column "), std::string::npos) << m;
  EXPECT_EQ(a[1].at("value").at("message"), "Unsupported patch strategy: replace");
  EXPECT_EQ(a[1].at("value").at("code"), 400);
  EXPECT_EQ(a[2].at("value").at("code"), 0);
  EXPECT_EQ(a[2].at("value").at("log"), true);
  // Only writes are counted, so the commands remain free to read from the server before they
  // refuse.
  EXPECT_TRUE(writes().empty());
}

// managedFields aside (kubectl hides them), and apiVersion and kind aside:
// objects read through a list come as the list's items, without them.
json::value comparable(json::value v) {
  // The value is a copy, so the caller's object keeps its fields. Erasing a key that is not there
  // does nothing, which lets both forms of an object pass through; metadata itself must exist.
  v.at("metadata").as_object().erase("managedFields");
  v.as_object().erase("apiVersion");
  v.as_object().erase("kind");
  return v;
}

TEST_F(InvokeResources, ObjectsReadTheSameThroughKubectl) {
  load(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})");
  // The tool creates, patches and reads the object in one run, and kubectl then reads the result.
  auto a = invoke(R"(create_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"shop","content":"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: ours\n  labels:\n    app: web\ndata:\n  flag: yes\n  version: \"1.10\"\n"}
patch_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"shop","name":"ours","body":"[{\"op\":\"add\",\"path\":\"/data/extra\",\"value\":\"x\"}]","strategy":"json"}
get_resource {"context":"fake-token","apiVersion":"v1","kind":"ConfigMap","namespace":"shop","name":"ours"}
)");
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[2].at("kind"), "resolve") << json::serialize(a[2]);
  auto theirs = json::parse(kubectl({"get", "configmap", "ours", "-n", "shop", "-o", "json"}));
  // The two reads must agree on whatever the server stored; the patched field is checked by value
  // on the next line.
  EXPECT_EQ(comparable(theirs), comparable(a[2].at("value")));
  EXPECT_EQ(theirs.at("data").at("extra"), "x");

  auto file = dir.write("theirs.yaml",
                        "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: api\n  namespace: shop\n"
                        "spec:\n  replicas: 2\n  template:\n    spec:\n      containers:\n      - name: app\n        image: app:1\n");
  // The other direction: kubectl writes and the tool reads. Turning validation off spares kubectl
  // from needing a schema from the server.
  kubectl({"apply", "--validate=false", "-f", file.string()});
  auto b = invoke(R"(get_resource {"context":"fake-token","apiVersion":"apps/v1","kind":"Deployment","namespace":"shop","name":"api"}
)");
  ASSERT_EQ(b.size(), 1u);
  auto applied = json::parse(kubectl({"get", "deployment", "api", "-n", "shop", "-o", "json"}));
  EXPECT_EQ(comparable(applied), comparable(b[0].at("value")));
  EXPECT_EQ(applied.at("spec").at("replicas"), 2);
}

}  // namespace
}  // namespace tessaryn
