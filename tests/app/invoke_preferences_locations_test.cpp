// The preferences and location commands as a user meets them, through the
// headless runner with a home and configuration directories of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/process/process.hpp"
#include "preferences.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;

// Holds one run of the runner: lines has the JSON objects from standard output in the order
// printed, err the text of standard error. A line's kind tells an event from the final resolve or
// reject.
struct RunnerOutput {
  std::vector<json::value> lines;
  std::string err;

  // Keeps the order of output, which the test of save_locations relies on when it compares event
  // names.
  std::vector<json::value> of_kind(std::string_view kind) const {
    std::vector<json::value> out;
    for (const auto& l : lines)
      if (l.at("kind") == json::value(kind)) out.push_back(l);
    return out;
  }
  // Returns the first resolve or reject line, or null when the run printed neither.
  json::value answer() const {
    for (const auto& l : lines)
      if (l.at("kind") == "resolve" || l.at("kind") == "reject") return l;
    return nullptr;
  }
  // Does not tell a resolve from a reject, so a test that depends on success should look at the
  // kind through answer().
  json::value value() const { return answer().at("value"); }
};

// gtest builds a new fixture for each test, so each gets a temporary directory of its own. Every
// invoke starts a new process, which means that state passes from one call to the next only
// through files below dir.
class InvokeRunner : public ::testing::Test {
 protected:
  // Has to agree with the XDG_CONFIG_HOME that invoke sets, since the tests plant and inspect
  // files here directly.
  fs::path config_dir() const { return dir / "xdg-config" / "dev.tessaryn.desktop"; }
  fs::path prefs_file() const { return config_dir() / "preferences.json"; }

  RunnerOutput invoke(const std::string& command, const std::string& args,
             std::map<std::string, std::string> env = {}) const {
    process::SpawnOptions opts;
    opts.argv = {TESSARYN_INVOKE_BIN, command, args};
    // Removed so that the kubeconfigs and log level of whoever runs the tests do not leak in. A
    // variable that is also in env_set must still reach the runner, as tests pass KUBECONFIG and
    // TESSARYN_LOG that way.
    opts.env_remove = {"TESSARYNCONFIG", "KUBECONFIG", "TESSARYN_LOG"};
    opts.env_set = {{"HOME", (dir / "home").string()},
                    {"XDG_CONFIG_HOME", (dir / "xdg-config").string()},
                    {"XDG_DATA_HOME", (dir / "xdg-data").string()}};
    // Applied last, so a test's entries win over the default directories.
    for (auto& [k, v] : env) opts.env_set[k] = v;
    process::Output out;
    auto failure = process::run(opts, std::chrono::seconds(60), out);
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns one.
    EXPECT_FALSE(failure) << (failure ? failure->message : "");
    RunnerOutput run;
    run.err = out.err;
    std::istringstream in(out.out);
    // Each line of standard output has to be a JSON document, so anything else the runner prints
    // belongs on standard error.
    for (std::string line; std::getline(in, line);) run.lines.push_back(json::parse(line));
    return run;
  }

  TempDir dir;
};

TEST_F(InvokeRunner, PreferencesOnANewMachine) {
  auto prefs = invoke("get_preferences", "{}");
  EXPECT_EQ(prefs.value(), preferences_to_json(default_preferences()));
  auto info = invoke("get_preferences_file_info", "{}").value();
  EXPECT_EQ(info.at("path"), json::value(prefs_file().string()));
  EXPECT_EQ(info.at("content"), json::value(write_preferences_pretty(default_preferences())));
  // Pins the length of the default text in bytes. Adding a preference or changing a default means
  // updating this number.
  EXPECT_EQ(info.at("content").as_string().size(), 449u);
  // Reading preferences must not create anything; the directory appears with the first update.
  EXPECT_FALSE(fs::exists(config_dir()));

  auto update = invoke("update_preferences", R"({"content":{"theme":"dark","merge_kubeconfigs":true}})");
  auto events = update.of_kind("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], json::parse(R"({"kind":"event","name":"tessaryn:preferences","target":"all","payload":null})"));
  EXPECT_EQ(update.answer(), json::parse(R"({"kind":"resolve","value":true})"));
  // The file info has to show the text on disk as it was written, so it is compared with the file
  // and not with a fresh serialization.
  auto written = read_text(prefs_file());
  EXPECT_EQ(invoke("get_preferences_file_info", "{}").value().at("content"), json::value(written));
  EXPECT_EQ(invoke("get_preferences", "{}").value().at("theme"), "dark");
}

TEST_F(InvokeRunner, MalformedPreferencesFileIsShownButNotReplaced) {
  // The object is cut off after a comma, so parsing fails. Commands then work with the defaults,
  // while the file keeps its text and the user can still repair it.
  const std::string broken = "{\"theme\": \"dark\",";
  fs::create_directories(config_dir());
  std::ofstream(prefs_file()) << broken;
  // The log level is set explicitly because invoke removes any inherited one, and the check below
  // needs the message on standard error.
  auto prefs = invoke("get_preferences", "{}", {{"TESSARYN_LOG", "debug"}});
  EXPECT_EQ(prefs.value(), preferences_to_json(default_preferences()));
  EXPECT_NE(prefs.err.find("[tessaryn::preferences] failed to read preferences.json, using default preferences"),
            std::string::npos)
      << prefs.err;
  EXPECT_EQ(invoke("get_preferences_file_info", "{}").value().at("content"), json::value(broken));
  EXPECT_EQ(read_text(prefs_file()), broken);
}

TEST_F(InvokeRunner, LocationsAndContexts) {
  // KUBECONFIG with two files defining the same context name, a custom
  // directory, a file that is not YAML and a path that does not exist.
  auto a = dir.write("kube/a.yaml", R"(
clusters: [{name: ca, cluster: {server: "https://a.example"}}]
users: [{name: ua, user: {token: secret-a}}]
contexts: [{name: same, context: {cluster: ca, user: ua}}, {name: only-a, context: {cluster: ca}}]
)");
  auto b = dir.write("kube/b.yaml", "contexts: [{name: same, context: {cluster: cb}}, {name: only-b}]\n");
  dir.write("custom/c.yaml", "contexts: [{name: from-dir, context: {cluster: cc, namespace: n}}]\n");
  dir.write("custom/d.conf", "contexts: [{name: from-dir-2}]\n");
  // Has valid content but an extension that is not picked up; its context "skipped" must not show
  // in any list below, whereas .yaml and .conf files are read.
  dir.write("custom/notes.txt", "contexts: [{name: skipped}]\n");
  auto broken = dir.write("broken.yaml", "this: is: not: yaml: [\n");
  auto missing = dir / "missing.yaml";
  const auto custom = dir / "custom";

  json::object content{{"kubeconfigs", json::array{{{"path", custom.string()}},
                                                 {{"path", broken.string()}},
                                                 {{"path", missing.string()}}}}};
  // Captures content by reference, so a later call sends whatever content holds by then. The merge
  // step below depends on this.
  auto update = [&] { return invoke("update_preferences", json::serialize(json::object{{"content", content}})); };
  ASSERT_EQ(update().answer().at("kind"), "resolve");
  std::map<std::string, std::string> env{{"KUBECONFIG", a.string() + ":" + b.string()}};
  // Taken before the commands under test read these files, to be compared at the end.
  const std::string a_text = read_text(a), broken_text = read_text(broken);

  auto all = invoke("list_all_locations", "{}", env).value();
  // One location for KUBECONFIG, whatever the number of files it names, plus one for each of the
  // three preference entries, in that order.
  ASSERT_EQ(all.as_array().size(), 4u) << all;
  EXPECT_EQ(all.at(0).at("source"), json::parse(R"({"EnvironmentVariable":"KUBECONFIG"})"));
  EXPECT_EQ(all.at(0).at("is_default"), true);
  EXPECT_EQ(all.at(0).at("configs").at("Ok").as_array().size(), 2u);
  // Secrets are masked before they leave the backend. The next check searches the whole answer, so
  // a token that slips out through another field is caught too.
  EXPECT_EQ(all.at(0).at("configs").at("Ok").at(0).at("users").at(0).at("user").at("token"), "********");
  EXPECT_EQ(write_json(all).find("secret-a"), std::string::npos);
  EXPECT_EQ(all.at(1).at("source"), json::value({{"Dir", custom.string()}}));
  EXPECT_EQ(all.at(1).at("files"), json::value({(custom / "c.yaml").string(), (custom / "d.conf").string()}));
  EXPECT_EQ(all.at(1).at("is_default"), false);
  auto broken_error = std::string(all.at(2).at("configs").at("Err").as_string());
  EXPECT_TRUE(broken_error.starts_with(broken.string() + ": failed to parse kubeconfig YAML: ")) << broken_error;
  // A path that does not exist stays in the list with an error, so the user can see and remove the
  // entry.
  EXPECT_EQ(all.at(3), json::value({{"source", {{"File", missing.string()}}},
                                    {"files", {missing.string()}},
                                    {"configs", {{"Err", "not found"}}},
                                    {"is_default", false}}));

  auto one = invoke("get_location", json::serialize(json::object{{"path", custom.string()}}), env).value();
  // Asking for one path must give the same object as its entry in the full list.
  EXPECT_EQ(one, all.at(1));

  auto contexts = invoke("list_contexts", "{}", env).value();
  std::vector<std::string> names;
  for (const auto& c : contexts.as_array()) names.emplace_back(c.at("name").as_string());
  // Contexts follow the order of locations and of the files in them: a.yaml, b.yaml, c.yaml,
  // d.conf. Both definitions of "same" are listed, and the broken and absent files add nothing
  // instead of failing the command.
  EXPECT_EQ(names, (std::vector<std::string>{"same", "only-a", "same", "only-b", "from-dir", "from-dir-2"}));
  EXPECT_EQ(contexts.at(0).at("api_url"), "https://a.example");
  EXPECT_EQ(contexts.at(2).at("api_url"), "");  // its cluster is defined in no document of its own
  EXPECT_EQ(contexts.at(4).at("namespace"), "n");

  // With merging, the first definition of "same" is the only one.
  content["merge_kubeconfigs"] = true;
  ASSERT_EQ(update().answer().at("kind"), "resolve");
  auto merged = invoke("list_contexts", "{}", env).value();
  names.clear();
  for (const auto& c : merged.as_array()) names.emplace_back(c.at("name").as_string());
  EXPECT_EQ(names, (std::vector<std::string>{"same", "only-a", "only-b", "from-dir", "from-dir-2"}));
  // Cluster ca comes from a.yaml, the first file in KUBECONFIG; the later definition in b.yaml
  // names cb and is dropped.
  EXPECT_EQ(merged.at(0).at("cluster"), "ca");

  // A directory given as a kubeconfig file.
  auto as_file = invoke("list_all_locations", "{}", {{"TESSARYNCONFIG", custom.string()}}).value();
  EXPECT_EQ(as_file.at(0).at("configs").at("Err"),
            json::value(custom.string() + ": failed to read kubeconfig from \"" + custom.string() +
                        "\": Is a directory (os error 21)"));

  // An empty list clears the stored locations but leaves other preferences such as
  // merge_kubeconfigs alone. Two events are sent, the preferences one before the reset.
  auto save = invoke("save_locations", R"({"paths":[]})", env);
  std::vector<std::string> event_names;
  for (const auto& e : save.of_kind("event")) event_names.emplace_back(e.at("name").as_string());
  EXPECT_EQ(event_names, (std::vector<std::string>{"tessaryn:preferences", "tessaryn:reset"}));
  EXPECT_EQ(save.answer(), json::parse(R"({"kind":"resolve","value":true})"));
  auto after = invoke("get_preferences", "{}").value();
  EXPECT_EQ(after.at("kubeconfigs"), json::array());
  EXPECT_EQ(after.at("merge_kubeconfigs"), true);
  // What remains is the KUBECONFIG location, which comes from the environment and so is not
  // affected by saving.
  EXPECT_EQ(invoke("list_all_locations", "{}", env).value().as_array().size(), 1u);

  // The kubeconfig files are never written.
  EXPECT_EQ(read_text(a), a_text);
  EXPECT_EQ(read_text(broken), broken_text);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace tessaryn
