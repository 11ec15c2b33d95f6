// The kubectl command lines of the cluster terminals, and the kubeconfig of
// the context terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "k8s/terminals.hpp"
#include "k8s/terminals_kubeconfig.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A context name that runs commands wherever a shell reads it unquoted or in double quotes.
const std::string kHostileContext = "x\"$(touch F)'q";

// What kubectl receives when a shell runs the line: its arguments, one by one.
std::vector<std::string> kubectl_argv(const TempDir& dir, const std::string& line) {
  // The loop prints nothing when there are no arguments, where a single printf over "$@" would
  // still print one empty entry.
  write_script(dir, "bin/kubectl", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ARGS_OUT\"\n");
  process::SpawnOptions o;
  o.argv = {"/bin/sh", "-c", line};
  o.env_set = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"ARGS_OUT", (dir / "args").string()}};
  // A substitution that did run would create F here, where the caller looks for it.
  o.cwd = dir.path().string();
  process::Output out;
  EXPECT_EQ(process::run(o, std::chrono::seconds(10), out), nullptr);
  std::vector<std::string> argv;
  std::string all = read_text(dir / "args"), word;
  for (char c : all) {
    // A NUL closes a word even if the word is empty, so an empty argument is kept. The exchange
    // hands over the word and clears it for the next.
    if (c) word += c;
    else argv.push_back(std::exchange(word, {}));
  }
  return argv;
}

// Each line is run by a real shell and compared by the arguments that arrive, so a change of
// quoting style passes as long as the values do. Two choices show up in the cases: only the exact
// spelling "windows" selects PowerShell, and a debug target is dropped when empty but kept when it
// is blanks.
TEST(TerminalCommandLines, EveryValueReachesKubectlAsOneArgument) {
  TempDir dir;
  // The values reach this script as $1 to $4 and are never pasted into its text. The "sh" that
  // follows the script in the expected arguments fills $0. The last part starts bash, or ash or sh
  // where that fails.
  const std::string banner_script = std::string(
      "clear; printf '\\033[1;4;32m%s\\033[0m \xF0\x9F\x91\x89 Connected to container \\033[1;4;36m%s\\033[0m on pod "
      "\\033[1;4;36m%s\\033[0m / \\033[1;4;36m%s\\033[0m\\n' \"$1\" \"$2\" \"$3\" \"$4\"; (bash || ash || sh)");
  // The expected JSON comes from the same function the command uses; its content is checked in the
  // next test.
  auto overrides = node_shell_overrides("alpine:3", "worker-1");
  struct Case {
    // Names the case in failure messages.
    const char* what;
    std::string line;
    std::vector<std::string> argv;
  } cases[] = {
      {"shell", pod_shell_command(kHostileContext, "shop", "web-0", "app", "linux"),
       {"exec", "web-0", "--context", kHostileContext, "-n", "shop", "--stdin", "--tty", "-c", "app", "--", "sh", "-c",
        banner_script, "sh", kHostileContext, "app", "shop", "web-0"}},
      {"shell, Windows spelled otherwise", pod_shell_command("prod", "shop", "web-0", "", "Windows"),
       {"exec", "web-0", "--context", "prod", "-n", "shop", "--stdin", "--tty", "-c", "", "--", "sh", "-c",
        banner_script, "sh", "prod", "", "shop", "web-0"}},
      {"PowerShell", pod_shell_command("it's", "shop", "web-0", "app", "windows"),
       {"exec", "web-0", "--context", "it's", "-n", "shop", "--stdin", "--tty", "-c", "app", "--", "powershell",
        "-Command", "Write-Host 'it''s \xE2\x86\x92 Connected to container app on pod shop / web-0'; powershell"}},
      {"attach, empty container", pod_attach_command(kHostileContext, "shop", "web-0", ""),
       {"attach", "web-0", "--context", kHostileContext, "-n", "shop", "--stdin", "--tty", "-c", ""}},
      {"debug with target", pod_debug_command(kHostileContext, "shop", "web-0", "app", "general", "alpine:3"),
       {"debug", "web-0", "-n", "shop", "-it", "--image=alpine:3", "--context", kHostileContext, "--profile", "general",
        "--target", "app"}},
      {"debug, target of blanks", pod_debug_command("prod", "shop", "web-0", "  ", "general", "alpine:3"),
       {"debug", "web-0", "-n", "shop", "-it", "--image=alpine:3", "--context", "prod", "--profile", "general",
        "--target", "  "}},
      {"debug without target", pod_debug_command("prod", "shop", "web-0", "", "a b", "busybox:latest"),
       {"debug", "web-0", "-n", "shop", "-it", "--image=busybox:latest", "--context", "prod", "--profile", "a b"}},
      {"node debug", node_debug_command(kHostileContext, "worker-1", "sysadmin", "alpine:3"),
       {"debug", "node/worker-1", "-it", "--image=alpine:3", "--context", kHostileContext, "-n", "kube-system", "--profile",
        "sysadmin"}},
      {"node shell", node_shell_command(kHostileContext, "alpine:3", "worker-1", "node-shell-worker-1-ab3cd"),
       {"run", "--context", kHostileContext, "-n", "kube-system", "--image=alpine:3", "--restart=Never",
        "--pod-running-timeout=2m", "--overrides", overrides, "-i", "node-shell-worker-1-ab3cd"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kubectl_argv(dir, c.line), c.argv) << c.what << ": " << c.line;
    // Equal arguments alone would not show that a substitution had run on the side.
    EXPECT_FALSE(fs::exists(dir / "F")) << c.what;
  }
}

TEST(TerminalCommandLines, NodeShellOverrideAndName) {
  // hostPID makes process 1 the node's own init, whose namespaces nsenter then enters, and that
  // needs the privileged container. Setting nodeName binds the pod to the node without the
  // scheduler, and a toleration with "Exists" and no key matches every taint.
  EXPECT_EQ(node_shell_overrides("busybox:latest", "worker-1"),
            R"({"spec":{"containers":[{"command":["nsenter","--target","1","--mount","--uts","--ipc","--net","--pid","bash","-l"],"image":"busybox:latest","name":"shell","securityContext":{"privileged":true},"stdin":true,"stdinOnce":true,"tty":true}],"enableServiceLinks":true,"hostIPC":true,"hostNetwork":true,"hostPID":true,"nodeName":"worker-1","tolerations":[{"operator":"Exists"}]}})");
  std::string long_node(60, 'n');
  auto name = node_shell_pod_name(long_node, "AbC9z");
  // The name must fit 63 characters: "node-shell-" takes 11 and "-abc9z" takes 6, which leaves 46
  // of the 60 for the node. The suffix is lowered because Kubernetes names allow no capitals.
  EXPECT_EQ(name, "node-shell-" + std::string(46, 'n') + "-abc9z");
  EXPECT_LE(name.size(), 63u);
}

// These tests look at the emitted events and written files and never run a command line, so they
// need neither kubectl nor a server.
class TerminalCommands : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  void SetUp() override {
    fs::create_directories(dir / "config");
    app->paths.config_dir = dir / "config";
    // The kubeconfigs written for terminals then land under the test's directory, where their
    // place can be checked.
    env.set("TMPDIR", dir.path().string());
    in_app();
  }
  // Rewrites the whole preferences file and may be called again within a test. An empty image
  // stands for the default one.
  void in_app(const std::string& image = "") {
    std::ofstream(dir / "config" / "preferences.json")
        << R"({"terminal":{"linux":{"image":")" << image << R"("},"program":"InApp"}})";
  }
};

TEST_F(TerminalCommands, OptionLikePodNamesAreRefusedAndNothingOpens) {
  // The path has no file behind it, so the refusal must come from the pod name and not from a
  // lookup in the cluster.
  app->state = state_with_kubeconfig(dir / "none");
  // kubectl would take this name for an option and send its requests to another server; quoting
  // does not help against that.
  json::object base{{"context", "prod"}, {"namespace", "shop"}, {"podName", "--server=https://elsewhere"},
                    {"containerName", "app"}};
  // The three commands share most arguments; the copies add the one that shell and debug each
  // need.
  auto shell = base, debug = base;
  shell["nodeOs"] = "linux";
  debug["profile"] = "general";
  for (auto [command, args] : {std::pair{"start_pod_shell", shell}, {"start_pod_attach", base}, {"start_pod_debug", debug}}) {
    auto a = call(app, command, args);
    EXPECT_FALSE(a.resolved) << command;
    EXPECT_EQ(a.value, json::value("Invalid pod name '--server=https://elsewhere'")) << command;
  }
  EXPECT_TRUE(app->events().empty());
}

TEST_F(TerminalCommands, ImageIsReadAtEachUseAndAnUnknownContextGetsAnEmptyKubeconfig) {
  app->state = state_with_kubeconfig(dir / "none");
  in_app("alpine:3");
  // Neither command needs the context to exist: both open a terminal for the unknown "gone".
  EXPECT_TRUE(call(app, "start_node_shell", json::object{{"context", "gone"}, {"nodeName", "Worker-1"}}).resolved);
  // Back to no image between the two calls, so a value remembered from the first would show up in
  // the second.
  in_app();
  EXPECT_TRUE(call(app, "start_node_debug", json::object{{"context", "gone"}, {"nodeName", "w"}, {"profile", "general"}}).resolved);
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  std::string shell = std::string(events[0].payload.at("command").as_string());
  EXPECT_NE(shell.find("--image=alpine:3"), std::string::npos) << shell;
  // The image appears twice, as an option and inside the overrides, and both must agree.
  EXPECT_NE(shell.find(R"("image":"alpine:3")"), std::string::npos) << shell;
  // The node's name is lowered for the pod and followed by five random characters, whereas the
  // event keeps "Worker-1" as given.
  EXPECT_TRUE(std::regex_search(shell, std::regex(" -i node-shell-worker-1-[a-z0-9]{5}$"))) << shell;
  EXPECT_EQ(events[0].payload.at("name"), json::value("Worker-1"));
  EXPECT_NE(std::string(events[1].payload.at("command").as_string()).find("--image=busybox:latest"), std::string::npos);
  std::string kubeconfig(events[1].payload.at("env").at("KUBECONFIG").as_string());
  ASSERT_FALSE(kubeconfig.empty());
  // The file exists but is empty, so kubectl gets no other contexts to fall back on.
  EXPECT_EQ(read_text(kubeconfig), "");
}

TEST_F(TerminalCommands, ContextTerminalWritesOnlyTheChosenContexts) {
  // Two files: a context may take its cluster from one and its user from another.
  auto file = dir.write("kubeconfig", kubeconfig_yaml({{"c1", "    server: https://one.example\n"},
                                                      {"c2", "    server: https://two.example\n"}},
                                                     {{"u1", "    token: secret-1\n"}, {"u2", "    token: \"0123\"\n"}},
                                                     {{"prod", "c1", "u1"}, {"staging", "c2", "u2"}, {"other", "c2", "u1"}}));
  app->state = state_with_kubeconfig(file);
  // Trimming turns the first entry into "staging", which makes the third a duplicate. Two contexts
  // are left, in the order they were first named.
  auto a = call(app, "start_terminal", json::object{{"contexts", json::array{" staging\t", "prod", "staging"}}});
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  const auto& payload = events[0].payload.as_object();
  EXPECT_EQ(payload.at("kind"), json::value("Local"));  // three names: no context, no name
  EXPECT_FALSE(payload.contains("name"));
  fs::path path(std::string(payload.at("env").at("KUBECONFIG").as_string()));
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("tessaryn-cfg-[A-Za-z0-9]{5}\\.yaml")));
  // The file has a directory of its own directly under TMPDIR.
  EXPECT_EQ(path.parent_path().parent_path(), dir.path());
  struct stat f{}, d{};
  // lstat does not follow links, so the mode checked is that of the file itself.
  ASSERT_EQ(::lstat(path.c_str(), &f), 0);
  ASSERT_EQ(::lstat(path.parent_path().c_str(), &d), 0);
  EXPECT_EQ(f.st_mode & 0777, 0600u);
  EXPECT_EQ(d.st_mode & 0777, 0700u);

  auto parsed = kube::parse_kubeconfig(read_text(path));
  ASSERT_TRUE(std::holds_alternative<kube::Kubeconfig>(parsed)) << read_text(path);
  const auto& doc = std::get<kube::Kubeconfig>(parsed);
  // The first name asked for becomes current, ahead of prod, which comes first in the source file.
  EXPECT_EQ(doc.current_context, std::optional<std::string>("staging"));
  ASSERT_EQ(doc.contexts.size(), 2u);
  EXPECT_EQ(doc.contexts[0].name, "staging");
  EXPECT_EQ(doc.contexts[1].name, "prod");
  // "other" would use c2 and u1, which are both present, yet it is left out because it was not
  // chosen.
  ASSERT_EQ(doc.clusters.size(), 2u);
  ASSERT_EQ(doc.users.size(), 2u);
  // Users follow the order of the contexts, so staging's u2 comes first. Its token must be quoted
  // again when written, or YAML could read 0123 as a number.
  EXPECT_EQ(doc.users[0].user->token, std::optional<std::string>("0123"));  // in clear, still a string
  EXPECT_EQ(doc.users[1].user->token, std::optional<std::string>("secret-1"));

  // One unknown name fails the whole call, although prod exists.
  auto missing = call(app, "start_terminal", json::object{{"contexts", json::array{"prod", "nowhere"}}});
  EXPECT_EQ(missing.value, json::value("Kubernetes context 'nowhere' was not found in loaded kubeconfig locations."));
  // Blank names are discarded, which leaves nothing to open.
  auto blank = call(app, "start_terminal", json::object{{"contexts", json::array{"", "   "}}});
  EXPECT_EQ(blank.value, json::value("At least one Kubernetes context must be provided."));
  // Still the one event from the first call: the two failed calls opened no terminal.
  EXPECT_EQ(app->events().size(), 1u);
}

}  // namespace
}  // namespace tessaryn
