/*
 * Checks what happens to locations once they are loaded: which are shown, how their contexts
 * become list entries, and which files a child process needs for one context. The first tests
 * build locations or documents directly, while the Resolution fixture writes real files and stores
 * locations over them. ConfigLocations is the shared store: list_contexts fills it through a
 * loader, then resolve_context searches it in order. kubeconfig_env_for_context goes back to the
 * files on disk, so its answer can differ from the stored documents.
 */
#include "k8s/context.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// ADD_FAILURE marks the test as failed without leaving the function, so an empty document is
// returned for the caller to go on with.
kube::Kubeconfig doc(std::string_view yaml) {
  auto r = kube::parse_kubeconfig(yaml);
  if (auto* e = std::get_if<kube::KubeconfigError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<kube::Kubeconfig>(r) ? std::get<kube::Kubeconfig>(r) : kube::Kubeconfig{};
}

// For an environment location the text is the variable's name, otherwise it is a path. The empty
// document list marks the load as successful, and no file is touched, so the paths need not exist.
ConfigLocation location(LocationSource::Kind kind, std::string path) {
  ConfigLocation l;
  l.source.kind = kind;
  if (kind == LocationSource::Kind::EnvironmentVariable) l.source.variable = path;
  else l.source.path = path;
  l.configs = std::vector<kube::Kubeconfig>{};
  return l;
}

TEST(ContextList, VisibleLocations) {
  using K = LocationSource::Kind;
  struct Case {
    std::string label;
    std::vector<std::pair<K, std::string>> locations;
    std::vector<size_t> visible;
  };
  // A directory hides files at or below it, even when the file comes first in the list. Paths are
  // compared by component after normalizing, so /h/dd/a is not inside /h/d, while /x//a.yaml and
  // /x/./a.yaml are one file. Of equal files or directories the first stays; environment locations
  // are not treated as duplicates, not even two of the same variable.
  const Case cases[] = {
      {"env and a file of its list", {{K::EnvironmentVariable, "KUBECONFIG"}, {K::File, "/k/a.yaml"}}, {0, 1}},
      {"default file inside a custom dir", {{K::File, "/h/.kube/config"}, {K::Dir, "/h/.kube"}}, {1}},
      {"file deep inside a dir", {{K::File, "/h/x/y/z.yaml"}, {K::Dir, "/h"}}, {1}},
      {"dir path itself as a file", {{K::File, "/h/d"}, {K::Dir, "/h/d"}}, {1}},
      {"same name prefix is not inside", {{K::File, "/h/dd/a"}, {K::Dir, "/h/d"}}, {0, 1}},
      {"the same file twice", {{K::File, "/a.yaml"}, {K::File, "/a.yaml"}}, {0}},
      {"same file spelled differently", {{K::File, "/x//a.yaml"}, {K::File, "/x/./a.yaml"}}, {0}},
      {"the same dir twice", {{K::Dir, "/d/"}, {K::Dir, "/d"}}, {0}},
      {"env twice", {{K::EnvironmentVariable, "KUBECONFIG"}, {K::EnvironmentVariable, "KUBECONFIG"}}, {0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<ConfigLocation> locs;
    for (const auto& [kind, path] : c.locations) locs.push_back(location(kind, path));
    auto visible = visible_locations(locs);
    std::vector<size_t> got;
    // The result points into locs, so subtracting its start gives the index. This holds only while
    // locs is neither resized nor destroyed.
    for (const auto* v : visible) got.push_back(static_cast<size_t>(v - locs.data()));
    EXPECT_EQ(got, c.visible) << c.label;
  }
}

TEST(ContextList, OrderAndTags) {
  struct Case {
    std::string extension;
    std::int64_t order;
    std::vector<std::string> tags;
  };
  // An order must be an integer that fits a signed 64-bit value. Text, fractions and
  // 18446744073709551615, which is 2^64 - 1, fall back to the default. In a list of tags the empty
  // and non-string items are dropped one by one, but a tags value that is not a list gives none.
  const Case cases[] = {
      {"{order: 5}", 5, {}},
      {"{order: -3}", -3, {}},
      {"{order: '5'}", kDefaultContextOrder, {}},
      {"{order: 2.5}", kDefaultContextOrder, {}},
      {"{order: 18446744073709551615}", kDefaultContextOrder, {}},
      {"{tags: [a, '', 3, b]}", kDefaultContextOrder, {"a", "b"}},
      {"{tags: a}", kDefaultContextOrder, {}},
      {"not-an-object", kDefaultContextOrder, {}},
      {"{order: 1, unknown: x}", 1, {}},
  };
  for (const auto& c : cases) {
    // The tested extension sits between two decoys. Order 7 would mean the name was ignored, and
    // order 8 that a later entry with the same name was used. An unusable first entry still
    // counts: {order: '5'} gives the default, not 8.
    auto d = doc("contexts:\n- name: x\n  context:\n    cluster: c\n    extensions:\n"
                 "    - name: other\n      extension: {order: 7}\n"
                 "    - name: tessaryn\n      extension: " + c.extension +
                 "\n    - name: tessaryn\n      extension: {order: 8}\n");
    auto e = context_entry(d.contexts.at(0), d, {});
    EXPECT_EQ(e.extension.order, c.order) << c.extension;
    EXPECT_EQ(e.extension.tags, c.tags) << c.extension;
    EXPECT_EQ(e.extension.icon_url, "") << c.extension;
  }
}

TEST(ContextList, EntriesLookUpTheirOwnDocument) {
  // Two clusters share the name c and the first one supplies api_url. A context naming an unknown
  // cluster or user keeps those names but has an empty api_url and a null exec_command. A context
  // without details still gets an entry.
  auto d = doc(R"(
clusters: [{name: c, cluster: {server: https://api}}, {name: c, cluster: {server: https://second}}]
users: [{name: u, user: {exec: {command: my-plugin --x}}}, {name: plain, user: {token: t}}]
contexts:
- {name: full, context: {cluster: c, user: u, namespace: ns}}
- {name: elsewhere, context: {cluster: other, user: someone}}
- {name: plain, context: {cluster: c, user: plain}}
- {name: bare}
)");
  std::vector<json::value> got;
  for (const auto& e : document_contexts(d, {})) got.push_back(context_entry_json(e));
  EXPECT_EQ(json::value_from(got), json::parse(R"([
    {"name":"full","user":"u","namespace":"ns","exec_command":"my-plugin --x","cluster":"c","api_url":"https://api",
     "extension":{"icon_url":"","order":999999999,"tags":[]}},
    {"name":"elsewhere","user":"someone","namespace":null,"exec_command":null,"cluster":"other","api_url":"",
     "extension":{"icon_url":"","order":999999999,"tags":[]}},
    {"name":"plain","user":"plain","namespace":null,"exec_command":null,"cluster":"c","api_url":"https://api",
     "extension":{"icon_url":"","order":999999999,"tags":[]}},
    {"name":"bare","user":"","namespace":null,"exec_command":null,"cluster":"","api_url":"",
     "extension":{"icon_url":"","order":999999999,"tags":[]}}
  ])"));
  // Keys in their declared order.
  EXPECT_EQ(write_json(got[0]).substr(0, 30), R"({"name":"full","user":"u","nam)");
}

TEST(ContextList, Icons) {
  TempDir dir;
  dir.write("home/icons/k8s.svg", "<svg/>");
  dir.write("cfg/icons/a.PNG", "png");
  dir.write("cfg/pic.jpeg", "jpeg");
  // One byte over 1 MiB is refused and exactly 1 MiB is accepted, so the limit itself is allowed.
  dir.write("cfg/big.png", std::string(1024 * 1024 + 1, 'x'));
  dir.write("cfg/limit.gif", std::string(1024 * 1024, 'x'));
  ::mkfifo((dir / "cfg/pipe.png").c_str(), 0600);
  // Relative icons are looked up under the first directory, and those starting with ~/ under the
  // second.
  IconBase base{dir / "cfg", dir / "home"};
  struct Case {
    std::string icon;
    std::string expected;  // "=" for the icon text unchanged
  };
  // Web addresses pass through, and a file that cannot be embedded leaves the text as it was
  // instead of failing. The media type comes from the extension regardless of case: a.PNG holds
  // the three bytes "png", which become the four characters cG5n.
  const Case cases[] = {
      {"https://example.invalid/x.png", "="},
      {"http://example.invalid/x", "="},
      {"~/icons/k8s.svg", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"~/icons/missing.svg", "="},
      {"icons/a.PNG", "data:image/png;base64,cG5n"},
      {(dir / "cfg/pic.jpeg").string(), "data:image/jpeg;base64,anBlZw=="},
      {"big.png", "="},
      {"pipe.png", "="},
      {"icons", "="},  // a directory
  };
  for (const auto& c : cases)
    EXPECT_EQ(icon_url(c.icon, base), c.expected == "=" ? c.icon : c.expected) << c.icon;
  // The file is filled with x, and "xxx" in base64 is eHh4.
  EXPECT_TRUE(icon_url("limit.gif", base).starts_with("data:image/gif;base64,eHh4"));
  // Without a base directory a relative path counts from the working directory.
  EXPECT_EQ(icon_url("icons/a.PNG", IconBase{}), "icons/a.PNG");
}

// Holds an error text instead of documents, so a search has to step over it.
ConfigLocation failed_test_location() {
  ConfigLocation l;
  l.configs = std::string("broken: a parse error");
  return l;
}

class Resolution : public ::testing::Test {
 protected:
  // Stores a location over the given files, read without merging.
  void load(std::vector<fs::path> files) {
    std::string value;
    for (const auto& f : files) value += (value.empty() ? "" : ":") + f.string();
    // Appends rather than replaces, so the order of calls to load is the order in which locations
    // are searched.
    locations.lock("test")->push_back(load_env_location("KUBECONFIG", value, false));
  }
  std::optional<std::string> env(std::string_view name) { return kubeconfig_env_for_context(locations, name); }

  TempDir dir;
  ConfigLocations locations;
};

TEST_F(Resolution, FirstDefiningLocationWins) {
  EXPECT_FALSE(resolve_context(locations, "x"));  // nothing loaded yet
  auto a = dir.write("a.yaml", "contexts: [{name: x, context: {cluster: from-a}}]\n");
  auto b = dir.write("b.yaml", "contexts: [{name: x, context: {cluster: from-b}}, {name: y}]\n");
  // The failed location comes first and must not end the search. Both later locations define x,
  // and the first of them wins with its own file list and document.
  locations.lock("test")->push_back(failed_test_location());
  load({a});
  load({b});
  auto x = resolve_context(locations, "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->files, std::vector<fs::path>{a});
  EXPECT_EQ(x->document.contexts.at(0).context->cluster, "from-a");
  auto y = resolve_context(locations, "y");
  ASSERT_TRUE(y);  // an entry without details counts
  EXPECT_EQ(y->files, std::vector<fs::path>{b});
  // Context names are compared with case.
  EXPECT_FALSE(resolve_context(locations, "X"));
  EXPECT_FALSE(env("y"));  // no details to take a cluster and user from
  EXPECT_FALSE(env("missing"));
}

TEST_F(Resolution, KubeconfigForChildProcesses) {
  const std::string ctx = "contexts: [{name: ctx, context: {cluster: cl, user: us}}]\n";
  const std::string cluster = "clusters: [{name: cl, cluster: {server: https://x}}]\n";
  const std::string user = "users: [{name: us, user: {token: t}}]\n";
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> expected;
  };
  // The context's own file comes first, even when listed later. After it come the first file
  // defining the cluster and the first defining the user, in list order, unless a file already
  // chosen has them. In "first supplier wins", b gives the user and c the cluster, so d adds
  // nothing. A cluster that no file defines does not stop the result.
  const Case cases[] = {
      {"split over three files", {{"a", ctx}, {"b", cluster}, {"c", user}}, {"a", "b", "c"}},
      {"context file also has the cluster", {{"a", ctx + cluster}, {"b", cluster}, {"c", user}}, {"a", "c"}},
      {"everything in one file", {{"a", ctx + cluster + user}, {"b", cluster + user}}, {"a"}},
      {"one file supplies both", {{"a", ctx}, {"b", cluster + user}, {"c", user}}, {"a", "b"}},
      {"first supplier wins", {{"a", ctx}, {"b", user}, {"c", cluster}, {"d", cluster + user}}, {"a", "b", "c"}},
      {"cluster nobody defines", {{"a", ctx}, {"b", user}}, {"a", "b"}},
      {"context file listed late", {{"b", cluster}, {"a", ctx}, {"c", user}}, {"a", "b", "c"}},
      {"no user needed",
       {{"a", "contexts: [{name: ctx, context: {cluster: cl}}]\n"}, {"b", user}, {"c", cluster}},
       {"a", "c"}},
  };
  for (const auto& c : cases) {
    TempDir d;
    std::vector<fs::path> files;
    for (const auto& [name, content] : c.files) files.push_back(d.write(name + ".yaml", content));
    // Without clearing, the location of an earlier case would define ctx first and answer for this
    // one.
    locations.lock("test")->clear();
    load(files);
    std::string expected;
    for (const auto& n : c.expected) expected += (expected.empty() ? "" : ":") + (d / (n + ".yaml")).string();
    EXPECT_EQ(env("ctx"), expected) << c.label;
  }
}

TEST_F(Resolution, FilesAreReadAgain) {
  const std::string ctx = "contexts: [{name: ctx, context: {cluster: cl, user: us}}]\n";
  auto a = dir.write("a.yaml", ctx);
  // Entries with just a name are enough for b.yaml to count as the supplier of both the cluster
  // and the user.
  auto b = dir.write("b.yaml", "clusters: [{name: cl}]\nusers: [{name: us}]\n");
  load({a, b});
  EXPECT_EQ(env("ctx"), a.string() + ":" + b.string());
  // The supplier no longer parses: it is not chosen.
  dir.write("b.yaml", "clusters: [\n");
  EXPECT_EQ(env("ctx"), a.string());
  // No file that still parses defines the context: every file of the location.
  dir.write("a.yaml", "{{{");
  // The broken files are still named, so the child process gets the whole list of the location.
  EXPECT_EQ(env("ctx"), a.string() + ":" + b.string());
}

TEST_F(Resolution, PathWithSeparatorGivesEmptyText) {
  auto a = dir.write("a.yaml", "contexts: [{name: ctx, context: {cluster: cl}}]\n");
  auto odd = dir.write("x:y.yaml", "clusters: [{name: cl}]\n");
  // Loaded as a directory because load joins paths with colons, which would split x:y.yaml in two.
  ConfigLocation loc = load_custom_location(dir.path(), false);
  ASSERT_EQ(loc.files, (std::vector<fs::path>{a, odd}));
  locations.lock("test")->push_back(std::move(loc));
  // A colon inside a path cannot be expressed in the list. The result is present but empty, unlike
  // the missing value returned for an unknown context.
  EXPECT_EQ(env("ctx"), "");
}

// A FIFO named as the default location fails that location alone, at once.
TEST(ContextList, FifoAsKubeconfigDoesNotBlock) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
  // regression would hang instead of failing.
  testing::Watchdog watchdog("listing contexts with a FIFO as KUBECONFIG");
  auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto custom = dir.write("custom.yaml", "contexts: [{name: custom}]\n");
  LocationInputs in;
  in.kubeconfig = fifo.string();
  in.custom_paths = {custom.string()};
  ConfigLocations locations;
  auto entries = list_contexts(locations, [&] { return load_config_locations(in); }, std::nullopt);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "custom");
  auto locked = locations.lock("test");
  // The failed location stays in the store beside the good one, so its error can still be shown
  // although it adds no contexts.
  ASSERT_EQ(locked->size(), 2u);
  const auto* error = std::get_if<std::string>(&(*locked)[0].configs);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->find("not a regular file"), std::string::npos) << *error;
}

TEST(ContextList, LoadsOnceAndKeepsTheLoadedDocuments) {
  TempDir dir;
  auto file = dir.write("one.yaml", "contexts: [{name: first}]\n");
  ConfigLocations locations;
  int loads = 0;
  // Counts its calls and reads the file anew each time, which separates a stored answer from a
  // fresh load.
  auto loader = [&] {
    ++loads;
    std::vector<ConfigLocation> out;
    out.push_back(load_env_location("KUBECONFIG", file.string(), false));
    return out;
  };
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : list_contexts(locations, loader, std::nullopt)) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  // The change on disk must not show yet: while the store holds locations, list_contexts does not
  // call the loader. Clearing the store is what triggers the second load.
  dir.write("one.yaml", "contexts: [{name: second}]\n");
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  EXPECT_EQ(loads, 1);
  // list_contexts leaves its locations in the store, so resolve_context works without loading
  // anything itself.
  EXPECT_EQ(resolve_context(locations, "first")->files, std::vector<fs::path>{file});
  locations.lock("test")->clear();
  EXPECT_EQ(names(), std::vector<std::string>{"second"});
  EXPECT_EQ(loads, 2);

  ConfigLocations none;
  EXPECT_TRUE(list_contexts(none, [] { return std::vector<ConfigLocation>{}; }, std::nullopt).empty());
}

}  // namespace
}  // namespace tessaryn
