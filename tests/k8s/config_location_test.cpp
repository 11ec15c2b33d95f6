/*
 * Checks how kubeconfig sources become ConfigLocation values: environment lists, the home default,
 * directories and single files. Files are written to a temporary directory, loaded through the
 * location functions, then compared by file list, context names and errors. A location holds
 * either parsed documents or one error text, and reports on single bad files sit beside the
 * documents. The later fixture goes through the app commands instead, where preferences on disk
 * choose the paths and the merge mode and the app state keeps the loaded locations.
 */
#include "k8s/config_location.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "preferences.hpp"
#include "state/app_state.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::TempDir;
using testing::TestApp;

// With names {"a"} this gives one contexts entry named a whose cluster is c. Passing another
// cluster lets a test tell which file an entry with a repeated name came from.
std::string context_yaml(std::vector<std::string> names, std::string cluster = "c") {
  std::string y = "contexts:\n";
  for (const auto& n : names) y += "- name: " + n + "\n  context: {cluster: " + cluster + "}\n";
  return y;
}

// Flattens the contexts in document order and keeps duplicates, so both order and merging show in
// the result. A location without documents gives an empty list, the same as documents without
// contexts.
std::vector<std::string> context_names(const ConfigLocation& loc) {
  std::vector<std::string> out;
  if (const auto* docs = loc.documents())
    for (const auto& d : *docs)
      for (const auto& c : d.contexts) out.push_back(c.name);
  return out;
}

// The placeholder makes a comparison with an expected error fail readably when the location did
// load.
std::string error_of(const ConfigLocation& loc) {
  auto* e = std::get_if<std::string>(&loc.configs);
  return e ? *e : "<documents>";
}

TEST(ConfigLocations, DefaultSourceOrder) {
  TempDir dir;
  auto a = dir.write("a.yaml", context_yaml({"a"}));
  auto b = dir.write("b.yaml", context_yaml({"b"}));
  auto home = dir / "home";
  dir.write("home/.kube/config", context_yaml({"home"}));

  struct Case {
    std::string label;
    LocationInputs in;
    std::optional<std::string> variable;  // nullopt: the default is a File location
    std::vector<fs::path> files;
    fs::path source_path = {};  // of a File location
  };
  // The doubled and the trailing colon produce empty items, which must be dropped: this list
  // stands for exactly a and b.
  const std::string list = a.string() + "::" + b.string() + ":";
  auto inputs = [](std::optional<std::string> t, std::optional<std::string> k, std::optional<fs::path> h,
                   bool merge = false) {
    LocationInputs in;
    in.tessarynconfig = std::move(t);
    in.kubeconfig = std::move(k);
    in.home = std::move(h);
    in.merge = merge;
    return in;
  };
  // TESSARYNCONFIG goes before KUBECONFIG, and KUBECONFIG before the home file. A variable that is
  // set but empty still wins its turn and gives no files, so it does not fall through to the next
  // source. A missing home config keeps its path as the source but lists no file.
  const Case cases[] = {
      {"empty TESSARYNCONFIG wins", inputs("", list, home), "TESSARYNCONFIG", {}},
      {"TESSARYNCONFIG list", inputs(a.string(), list, home), "TESSARYNCONFIG", {a}},
      {"KUBECONFIG split", inputs(std::nullopt, list, home), "KUBECONFIG", {a, b}},
      {"empty KUBECONFIG", inputs(std::nullopt, "", home), "KUBECONFIG", {}},
      {"home config", inputs(std::nullopt, std::nullopt, home), std::nullopt, {home / ".kube/config"}, home / ".kube/config"},
      {"missing home config", inputs(std::nullopt, std::nullopt, dir / "nohome"), std::nullopt, {}, dir / "nohome/.kube/config"},
  };
  for (const auto& c : cases) {
    auto locs = load_config_locations(c.in);
    ASSERT_EQ(locs.size(), 1u) << c.label;
    const auto& l = locs[0];
    EXPECT_TRUE(l.is_default) << c.label;
    if (c.variable) {
      EXPECT_EQ(l.source.kind, LocationSource::Kind::EnvironmentVariable) << c.label;
      EXPECT_EQ(l.source.variable, *c.variable) << c.label;
    } else {
      EXPECT_EQ(l.source.kind, LocationSource::Kind::File) << c.label;
      EXPECT_EQ(l.source.path, c.source_path) << c.label;
    }
    EXPECT_EQ(l.files, c.files) << c.label;
    ASSERT_NE(l.documents(), nullptr) << c.label << ": " << error_of(l);
    // Without merging there is one document per file. Zero files is a successful load with zero
    // documents, not an error.
    EXPECT_EQ(l.documents()->size(), c.files.size()) << c.label;
  }
  // With neither variable nor a home directory there is no default location at all, rather than an
  // empty one.
  EXPECT_TRUE(load_config_locations(LocationInputs{}).empty());

  // Merging turns the two files into one document, with contexts in the order of the list.
  auto locs = load_config_locations(inputs(std::nullopt, list, home, true));
  ASSERT_EQ(locs[0].documents()->size(), 1u);
  EXPECT_EQ(context_names(locs[0]), (std::vector<std::string>{"a", "b"}));
}

TEST(ConfigLocations, ABadFileIsReportedAndTheOtherFilesStillLoad) {
  testing::Watchdog watchdog("reading a list with special files");
  TempDir dir;
  auto a = dir.write("a.yaml", context_yaml({"a"}));
  auto b = dir.write("b.yaml", context_yaml({"b"}));
  auto missing = dir / "missing.yaml";
  auto broken = dir.write("broken.yaml", "clusters: [\n");
  struct Bad {
    std::string label;
    fs::path path;
    std::string reason;  // what the report says after "{path}: "
  };
  // The reason for the broken file stops where the parser's own message begins, which is why the
  // checks below compare prefixes.
  std::vector<Bad> bad{{"missing", missing, "failed to read kubeconfig from \"" + missing.string() +
                                                "\": No such file or directory (os error 2)"},
                       {"broken", broken, "failed to parse kubeconfig YAML: "}};
  for (const auto& f : testing::special_files(dir, kube::kKubeconfigFileLimit, "64 MiB"))
    bad.push_back({f.label, f.path, "failed to read kubeconfig from \"" + f.path.string() + "\": " + f.reason});
  for (const auto& f : bad) {
    for (bool merge : {false, true}) {
      // The bad file sits between two good ones, so loading must carry on past it in both modes.
      // It stays in files although nothing was read from it, while file_errors holds its single
      // report.
      auto loc = load_env_location("KUBECONFIG", a.string() + ":" + f.path.string() + ":" + b.string(), merge);
      EXPECT_EQ(loc.files, (std::vector<fs::path>{a, f.path, b})) << f.label;
      EXPECT_EQ(context_names(loc), (std::vector<std::string>{"a", "b"})) << f.label;
      ASSERT_EQ(loc.file_errors.size(), 1u) << f.label;
      EXPECT_TRUE(loc.file_errors[0].starts_with(f.path.string() + ": " + f.reason)) << loc.file_errors[0];
      auto shown = serialize_config_location(loc).as_object();
      // A partial failure shows both sides in the JSON: the reports under errors and the documents
      // that did load under configs.Ok.
      EXPECT_EQ(shown.at("errors"), json::array{json::value(loc.file_errors[0])}) << f.label;
      EXPECT_TRUE(shown.contains("configs") && shown.at("configs").as_object().contains("Ok")) << f.label;
    }
    // With no file left the location fails with the first report, as a single bad file always did.
    auto alone = load_env_location("KUBECONFIG", f.path.string() + ":" + missing.string(), false);
    EXPECT_TRUE(error_of(alone).starts_with(f.path.string() + ": " + f.reason)) << error_of(alone);
    // Here the report is the location's own error, so it is not repeated in file_errors and the
    // JSON has no errors key.
    EXPECT_TRUE(alone.file_errors.empty());
    EXPECT_FALSE(serialize_config_location(alone).as_object().contains("errors"));
  }

  auto k1 = dir.write("k1.yaml", "kind: Config\n");
  auto k2 = dir.write("k2.yaml", "kind: Other\n");
  // A kind mismatch belongs to no single file, so the merge fails as a whole. Unmerged, the same
  // two files load side by side.
  EXPECT_EQ(error_of(load_env_location("KUBECONFIG", k1.string() + ":" + k2.string(), true)),
            "kubeconfigs with mismatching kind cannot be merged");
  EXPECT_NE(load_env_location("KUBECONFIG", k1.string() + ":" + k2.string(), false).documents(), nullptr);
}

TEST(ConfigLocations, DuplicateContextsMergedAndUnmerged) {
  TempDir dir;
  auto a = dir.write("a.yaml", context_yaml({"same", "a"}, "from-a"));
  auto b = dir.write("b.yaml", context_yaml({"same", "b"}, "from-b"));
  auto value = a.string() + ":" + b.string();
  // When names collide in a merge, the first file wins: "same" appears once and keeps cluster
  // from-a. Unmerged, both entries survive, one in each document.
  auto merged = load_env_location("KUBECONFIG", value, true);
  EXPECT_EQ(context_names(merged), (std::vector<std::string>{"same", "a", "b"}));
  EXPECT_EQ(kube::find_context(merged.documents()->at(0), "same")->context->cluster, "from-a");
  auto apart = load_env_location("KUBECONFIG", value, false);
  EXPECT_EQ(context_names(apart), (std::vector<std::string>{"same", "a", "same", "b"}));
}

TEST(ConfigLocations, DirectoryFilter) {
  TempDir dir;
  const std::string yaml = "apiVersion: v1\n";
  struct Case {
    std::string name;
    std::string content;
    bool taken;
  };
  // The name is tested first: a leading dot excludes the file, the extension match is
  // case-sensitive, and both "config" and "dot." pass. Then one line of the content must look like
  // a mapping key or a list item. Blank lines, comments and bare words do not count, so
  // comments.yaml and plain.yaml are left out, while an indented item ending in CRLF is enough for
  // list.yaml.
  const Case cases[] = {
      {"a.yaml", yaml, true},
      {"b.yml", yaml, true},
      {"c.conf", yaml, true},
      {"config", yaml, true},
      {"dot.", yaml, true},
      {".hidden.yaml", yaml, false},
      {"d.json", yaml, false},
      {"notes.txt", yaml, false},
      {"A.YAML", yaml, false},
      {"comments.yaml", "# a: b\n\n   \n  # - x\n", false},
      {"list.yaml", "\n  - item\r\n", true},
      {"late.yaml", "\xFF\xFE: x\n# c\nkey: value", true},  // an invalid line is passed over
      {"invalid-only.yaml", "\xFF: x\n", false},
      {"plain.yaml", "just words\n", false},
      {"empty.yaml", "", false},
  };
  std::vector<fs::path> entries;
  std::vector<fs::path> expected;
  for (const auto& c : cases) {
    entries.push_back(dir.write("d/" + c.name, c.content));
    if (c.taken) expected.push_back(entries.back());
  }
  // A directory is left out even though its name ends in .yaml.
  fs::create_directory(dir / "d/sub.yaml");
  entries.push_back(dir / "d/sub.yaml");
  // The link is judged by its own name, e.yaml, and its target's content. The target's .txt ending
  // does not matter, and the result holds the link's path, not the target's.
  auto target = dir.write("target.txt", yaml);
  fs::create_symlink(target, dir / "d/e.yaml");
  entries.push_back(dir / "d/e.yaml");
  expected.push_back(dir / "d/e.yaml");
  // A link whose target does not exist is dropped by the filter instead of being reported later as
  // unreadable.
  fs::create_symlink(dir / "nowhere", dir / "d/dangling.yaml");
  entries.push_back(dir / "d/dangling.yaml");

  // The filter keeps the order it is given: list.yaml comes before late.yaml in both lists.
  // Sorting happens elsewhere, as DirectoryFilesAreSortedAndRead shows.
  EXPECT_EQ(kubeconfig_dir_files(entries), expected);

  // A taken file that does not read as a kubeconfig is reported; the others are read.
  auto partly = load_custom_location(dir / "d", false);
  EXPECT_EQ(partly.source.kind, LocationSource::Kind::Dir);
  ASSERT_NE(partly.documents(), nullptr) << error_of(partly);
  // A taken file ends up either as a document or as a report, so the two counts add up to the
  // eight expected files.
  EXPECT_EQ(partly.documents()->size() + partly.file_errors.size(), expected.size());
  // The filter skips the invalid bytes in late.yaml and accepts it for its last line, but reading
  // the whole file then fails.
  EXPECT_TRUE(std::any_of(partly.file_errors.begin(), partly.file_errors.end(), [&](const std::string& e) {
    return e.starts_with((dir / "d/late.yaml").string() + ": ");
  }));
}

TEST(ConfigLocations, DirectoryFilesAreSortedAndRead) {
  TempDir dir;
  // The names are written out of order, and each is also the context name. The expected order
  // compares bytes, so B.conf comes before a.yml because ASCII capitals sort ahead of small
  // letters.
  for (std::string name : {"b.yaml", "a.yml", "config", "B.conf"}) dir.write("d/" + name, context_yaml({name}));
  dir.write("d/notes.txt", context_yaml({"notes"}));
  auto loc = load_custom_location(dir / "d", false);
  EXPECT_EQ(loc.source.kind, LocationSource::Kind::Dir);
  EXPECT_EQ(loc.source.path, dir / "d");
  EXPECT_FALSE(loc.is_default);
  EXPECT_EQ(loc.files, (std::vector<fs::path>{dir / "d/B.conf", dir / "d/a.yml", dir / "d/b.yaml", dir / "d/config"}));
  EXPECT_EQ(context_names(loc), (std::vector<std::string>{"B.conf", "a.yml", "b.yaml", "config"}));
  auto merged = load_custom_location(dir / "d", true);
  ASSERT_NE(merged.documents(), nullptr);
  EXPECT_EQ(merged.documents()->size(), 1u);
}

TEST(ConfigLocations, CustomPathForms) {
  TempDir dir;
  fs::create_directory(dir / "empty");
  // An empty directory loads successfully with no documents, even with merging on, where one might
  // expect a single empty document.
  auto empty = load_custom_location(dir / "empty", true);
  EXPECT_EQ(serialize_config_location(empty),
            json::parse(R"({"source":{"Dir":")" + (dir / "empty").string() +
                        R"("},"files":[],"configs":{"Ok":[]},"is_default":false})"));

  auto missing = dir / "missing";
  // A path that does not exist cannot be told to be a file or a directory. It is shown as a File,
  // stays in the files list and carries the error "not found".
  EXPECT_EQ(serialize_config_location(load_custom_location(missing, false)),
            json::parse(R"({"source":{"File":")" + missing.string() + R"("},"files":[")" + missing.string() +
                        R"("],"configs":{"Err":"not found"},"is_default":false})"));

  auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The path exists but is neither a directory nor a regular file. It must be refused by its type,
  // since opening a FIFO to read would wait for a writer.
  auto special = load_custom_location(fifo, false);
  EXPECT_EQ(special.source.kind, LocationSource::Kind::File);
  EXPECT_EQ(special.files, std::vector<fs::path>{fifo});
  EXPECT_EQ(error_of(special), "invalid path, must be a dir or file");

  auto file = dir.write("one.yaml", context_yaml({"x"}));
  auto one = load_custom_location(file, true);
  EXPECT_EQ(one.source.kind, LocationSource::Kind::File);
  EXPECT_EQ(context_names(one), std::vector<std::string>{"x"});

  ConfigLocation odd;
  // The byte 0xFF cannot occur in UTF-8, so this path has no faithful JSON string. Serializing
  // must throw rather than alter the path.
  odd.source = {LocationSource::Kind::File, {}, fs::path("/tmp/\xFF")};
  EXPECT_THROW(serialize_config_location(odd), LocationJsonError);
}

// Points the app's configuration directory into a temporary one, so preferences written by one
// test do not reach another. dir is declared before app and therefore destroyed after the
// fixture's reference to the app is gone.
class LocationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<TestApp>();
    app->paths.config_dir = dir / "config";
  }
  TempDir dir;
  std::shared_ptr<TestApp> app;
};

TEST_F(LocationCommands, SaveLocationsReplacesPathsAndResets) {
  PreferencesContent p;
  // The theme has nothing to do with locations; it shows that saving paths changes one field and
  // keeps the rest of the preferences.
  p.theme = "kept";
  p.kubeconfigs = std::vector<KubeconfigSettings>{{"/old"}};
  write_preferences(*app, p);
  // A placeholder entry gives the reset something to clear.
  app->state->config_locations.lock("test")->push_back(ConfigLocation{});

  auto saved = call(app, "save_locations", json::parse(R"({"paths":["/b","/a"]})"));
  ASSERT_TRUE(saved.resolved) << saved.value;
  EXPECT_EQ(saved.value, true);
  auto now = read_preferences(*app);
  EXPECT_EQ(now.theme, "kept");
  EXPECT_EQ(now.kubeconfigs, (std::vector<KubeconfigSettings>{{"/b"}, {"/a"}}));
  EXPECT_TRUE(app->state->config_locations.lock("test")->empty());
  auto events = app->events();
  ASSERT_EQ(events.size(), 3u);
  // The preferences event must come before the reset, and the reset carries no payload.
  EXPECT_EQ(events[1].name, "tessaryn:preferences");
  EXPECT_EQ(events[2].name, "tessaryn:reset");
  EXPECT_TRUE(events[2].payload.is_null());

  // An empty list of paths is stored as an empty list, which differs from the field being absent.
  ASSERT_TRUE(call(app, "save_locations", json::parse(R"({"paths":[]})")).resolved);
  EXPECT_EQ(read_preferences(*app).kubeconfigs, std::vector<KubeconfigSettings>{});
}

TEST_F(LocationCommands, FailedSaveNeitherResetsNorAnnounces) {
  // A directory with the name of the preferences file makes the write fail. The loaded locations
  // must then survive and no event may go out, or the interface would reload settings that were
  // not saved.
  fs::create_directories(app->paths.config_dir / "preferences.json");
  app->state->config_locations.lock("test")->push_back(ConfigLocation{});
  auto saved = call(app, "save_locations", json::parse(R"({"paths":["/a"]})"));
  EXPECT_FALSE(saved.resolved);
  EXPECT_EQ(saved.value.at("code"), 0);
  EXPECT_EQ(app->state->config_locations.lock("test")->size(), 1u);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(LocationCommands, GetLocationUsesTheMergeFlag) {
  auto a = dir.write("d/a.yaml", context_yaml({"a"}));
  dir.write("d/b.yaml", context_yaml({"b"}));
  // The command reads the merge preference on each call: the same directory gives two documents
  // before the flag is set and one after, while both files stay listed.
  auto loc = call(app, "get_location", json::object{{"path", (dir / "d").string()}});
  ASSERT_TRUE(loc.resolved) << loc.value;
  EXPECT_EQ(loc.value.at("configs").at("Ok").as_array().size(), 2u);
  PreferencesContent p;
  p.merge_kubeconfigs = true;
  write_preferences(*app, p);
  loc = call(app, "get_location", json::object{{"path", (dir / "d").string()}});
  EXPECT_EQ(loc.value.at("configs").at("Ok").as_array().size(), 1u);
  EXPECT_EQ(loc.value.at("files").as_array().size(), 2u);
  EXPECT_EQ(call(app, "get_location", json::object{}).value,
            json::value("invalid args `path` for command `get_location`: command get_location missing required key path"));
}

}  // namespace
}  // namespace tessaryn

namespace tessaryn {
namespace {

// A secret is masked either as the argument after the flag or as the text after its equals sign.
// The flag name must match in full, so --tokens=1 and --token-file stay readable. An empty value
// after the equals sign is masked too, and a flag in last place has nothing to mask.
TEST_F(LocationCommands, LocationDocumentsMaskCredentialPluginArguments) {
  struct Case {
    std::vector<std::string> args, shown;
  } cases[] = {
      {{"get-token", "--token", "t0ken"}, {"get-token", "--token", "********"}},
      {{"--token=t0ken", "--region", "eu"}, {"--token=********", "--region", "eu"}},
      {{"--password", "hunter2", "--client-secret=s3cret"}, {"--password", "********", "--client-secret=********"}},
      {{"--client-secret", "s3cret", "--verbose"}, {"--client-secret", "********", "--verbose"}},
      {{"--tokens=1", "--token-file", "/t", "--password="}, {"--tokens=1", "--token-file", "/t", "--password=********"}},
      {{"--verbose", "--token"}, {"--verbose", "--token"}},
  };
  std::string yaml = "users:\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case becomes its own user, so one load covers the table and the user's index leads back
    // to its case. Single quotes keep the arguments as YAML strings.
    yaml += "- name: u" + std::to_string(i) + "\n  user:\n    exec:\n      command: plugin\n      args:\n";
    for (const auto& a : cases[i].args) yaml += "      - '" + a + "'\n";
  }
  auto file = dir.write("plugins.yaml", yaml);
  auto one = call(app, "get_location", json::object{{"path", file.string()}});
  ASSERT_TRUE(one.resolved) << one.value;
  const auto& users = one.value.at("configs").at("Ok").at(0).at("users").as_array();
  ASSERT_EQ(users.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    json::array shown;
    for (const auto& a : cases[i].shown) shown.emplace_back(a);
    EXPECT_EQ(users[i].at("user").at("exec").at("args"), shown) << i;
  }

  // list_all_locations shows the same masked documents.
  PreferencesContent p;
  p.kubeconfigs = std::vector<KubeconfigSettings>{{file.string()}};
  write_preferences(*app, p);
  auto all = call(app, "list_all_locations", json::object{});
  ASSERT_TRUE(all.resolved) << all.value;
  // Finding the flag but not its value shows that the arguments were listed and masked, not simply
  // left out.
  EXPECT_EQ(json::serialize(all.value).find("hunter2"), std::string::npos);
  EXPECT_NE(json::serialize(all.value).find("--password"), std::string::npos);
}

}  // namespace
}  // namespace tessaryn
