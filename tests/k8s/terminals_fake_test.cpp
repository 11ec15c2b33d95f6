// The cluster terminals' command lines run by kubectl itself on a terminal,
// against the fake API server, whose containers are local processes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "support/kube_support.hpp"
#include "support/kubectl.hpp"
#include "support/pty_driver.hpp"
#include "support/run_tool.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Contains both kinds of quote and a command substitution, so a line that quotes it wrongly either
// breaks or creates the file F.
const std::string kHostile = "x\"$(touch F)'q";

// Each test asks the app for a terminal, takes the command line from the event it emits and runs
// it with the installed kubectl on a pseudo-terminal. The fake server answers, so the whole path
// from app command to container shell is exercised.
class KubectlTerminals : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, after the app and the directory that refer to it.
  fakes::FakeApiServer fake;
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    // The skip leaves SetUp at once and keeps the test body from running, so no server is started
    // without kubectl.
    if (::access(kubectl_path, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed";
    fake.start();
    auto file = dir.write("kubeconfig", fake_token_kubeconfig(fake, {kHostile}));
    app->state = state_with_kubeconfig(file);
    fs::create_directories(dir / "config");
    app->paths.config_dir = dir / "config";
    // With "InApp" the command line arrives as an event, which open() depends on. No image is set
    // here.
    std::ofstream(dir / "config" / "preferences.json") << R"({"terminal":{"linux":{},"program":"InApp"}})";
    // The pod's container has stdin and tty, which attaching to its main process as a terminal
    // requires.
    fake.api().load(json::parse(R"([
      {"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},"spec":{}},
      {"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
       "spec":{"nodeName":"worker-1","containers":[{"name":"app","image":"x","stdin":true,"tty":true}]},
       "status":{"phase":"Running","containerStatuses":[{"name":"app","ready":true,"restartCount":0,"image":"x",
         "imageID":"","state":{"running":{}}}]}}])"));
  }

  // The command the terminal would run, started on a terminal of its own as the session's shell would.
  std::unique_ptr<PtyDriver> open(const std::string& command, json::object args) {
    // Replaces any context in the arguments, so these tests go through the hostile name.
    args["context"] = kHostile;
    auto a = call(app, command, args);
    EXPECT_TRUE(a.resolved) << write_json(a.value);
    auto events = app->events();
    EXPECT_FALSE(events.empty());
    // Callers must check for null, since a call without an event leaves no command to run.
    if (events.empty()) return nullptr;
    // Events pile up when a test opens several terminals; the last one belongs to this call.
    const auto& payload = events.back().payload;
    std::string line(payload.at("command").as_string());
    std::map<std::string, std::string> vars{{"KUBECONFIG", std::string(payload.at("env").at("KUBECONFIG").as_string())},
                                            {"HOME", dir.path().string()}};
    // The line runs inside the temporary directory so that a stray "touch F" lands where
    // reaches_a_shell() looks for it. The proxy variables are unset because the server is local.
    return std::make_unique<PtyDriver>("cd " + dir.path().string() + " && unset HTTPS_PROXY https_proxy; " + line, vars);
  }

  // The remote shell answers, and leaving it ends kubectl with status 0.
  void reaches_a_shell(PtyDriver& t) {
    // The terminal echoes what is typed, so waiting for "ALIVE" alone would match the input.
    // "ALIVE 42" appears only when a shell has done the sum. The \r acts as the Enter key.
    t.type("echo ALIVE $((6*7)); stty size\r");
    EXPECT_TRUE(t.wait_for("ALIVE 42")) << t.output();
    t.type("exit\r");
    EXPECT_EQ(t.wait_exit(), 0) << t.output();
    EXPECT_FALSE(fs::exists(dir / "F"));
  }
};

TEST_F(KubectlTerminals, PodShellShowsTheBannerAndBash) {
  auto t = open("start_pod_shell", {{"namespace", "default"}, {"podName", "web-0"}, {"containerName", "app"},
                                    {"nodeOs", "linux"}});
  ASSERT_TRUE(t);
  // The banner is awaited before typing, so the input reaches the container's shell.
  EXPECT_TRUE(t->wait_for("Connected to container")) << t->output();
  EXPECT_TRUE(t->wait_for("web-0")) << t->output();
  t->type("echo $BASH_VERSION; stty size\r");
  // stty prints rows before columns: 30 rows and 100 columns.
  EXPECT_TRUE(t->wait_for("30 100")) << t->output();  // the terminal's size reached the container
  reaches_a_shell(*t);
  EXPECT_NE(t->output().find(kHostile), std::string::npos);  // the banner shows the context as it is
}

TEST_F(KubectlTerminals, AttachAndDebugReachAShell) {
  auto attach = open("start_pod_attach", {{"namespace", "default"}, {"podName", "web-0"}, {"containerName", "app"}});
  ASSERT_TRUE(attach);
  // Attaching joins the container's main process instead of starting a new one, so the "exit"
  // typed in here ends that process.
  reaches_a_shell(*attach);
  // Leaving the main process ended the container: the pod has completed.
  auto pod = run_kubectl((dir / "kubeconfig").string(), dir.path(),
                         {"--context", kHostile, "get", "pod", "web-0", "-o", "jsonpath={.status.phase}"});
  EXPECT_EQ(pod.out, "Succeeded");

  // web-0 has completed by now, so debugging needs another running pod.
  fake.api().load(json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-1","namespace":"default"},
    "spec":{"containers":[{"name":"app","image":"x"}]},"status":{"phase":"Running"}})"));
  // An empty target leaves the --target option out, so both forms of the command are run.
  for (const char* target : {"app", ""}) {
    auto debug = open("start_pod_debug", {{"namespace", "default"}, {"podName", "web-1"}, {"containerName", target},
                                          {"profile", "general"}});
    ASSERT_TRUE(debug);
    reaches_a_shell(*debug);
  }
}

TEST_F(KubectlTerminals, NodeDebugCreatesItsPodAsProtobufAndReachesItsShell) {
  // Replaces the preferences from SetUp. The image is read when the command is called, so no
  // restart is needed.
  std::ofstream(dir / "config" / "preferences.json")
      << R"({"terminal":{"linux":{"image":"debug-tools:1"},"program":"InApp"}})";
  auto debug = open("start_node_debug", {{"nodeName", "worker-1"}, {"profile", "sysadmin"}});
  ASSERT_TRUE(debug);
  reaches_a_shell(*debug);
  // kubectl sent the pod as protobuf: what it asked for was read back from it.
  auto pod = run_kubectl((dir / "kubeconfig").string(), dir.path(),
                         {"--context", kHostile, "get", "pods", "-n", "kube-system", "-o",
                          "jsonpath={.items[0].metadata.name} {.items[0].spec.nodeName} {.items[0].spec.hostPID} "
                          "{.items[0].spec.hostNetwork} {.items[0].spec.containers[0].stdin} "
                          "{.items[0].spec.containers[0].tty} {.items[0].spec.containers[0].image}"});
  EXPECT_EQ(pod.status.code, 0) << pod.err;
  // kubectl adds a random suffix to the pod name, so the start and the end of the output are
  // compared separately.
  EXPECT_TRUE(pod.out.starts_with("node-debugger-worker-1-")) << pod.out;
  // The four "true" values are hostPID, hostNetwork, stdin and tty, in the order of the query.
  EXPECT_TRUE(pod.out.ends_with(" worker-1 true true true true debug-tools:1")) << pod.out;
}

TEST_F(KubectlTerminals, NodeShellRunsAPodWhoseShellIsReached) {
  auto shell = open("start_node_shell", {{"nodeName", "worker-1"}});
  ASSERT_TRUE(shell);
  reaches_a_shell(*shell);
}

TEST_F(KubectlTerminals, ContextTerminalKubeconfigServesKubectl) {
  // This kubeconfig comes from the server and brings the contexts fake-cert and fake-token, so the
  // hostile one is out of play here.
  auto cfg = dir.write("two", fake.kubeconfig());
  app->state = state_with_kubeconfig(cfg);
  // The blanks around the first name are removed, and being first makes it the current context.
  auto a = call(app, "start_terminal", json::object{{"contexts", json::array{" fake-cert ", "fake-token"}}});
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  std::string path(app->events().back().payload.at("env").at("KUBECONFIG").as_string());
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file carries credentials, so nobody but its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto contexts = run_kubectl(path, dir.path(), {"config", "get-contexts", "-o", "name"});
  EXPECT_EQ(contexts.out, "fake-cert\nfake-token\n");
  auto current = run_kubectl(path, dir.path(), {"config", "current-context"});
  EXPECT_EQ(current.out, "fake-cert\n");
  // No context is given, so the request goes through fake-cert and succeeds only if its cluster
  // and credentials were written usably.
  auto who = run_kubectl(path, dir.path(), {"get", "--raw", "/version"});
  EXPECT_EQ(who.status.code, 0) << who.err;
  EXPECT_NE(who.out.find("gitVersion"), std::string::npos);
}

TEST_F(KubectlTerminals, ExternalKittyGetsAPrivateScriptRunningTheShellWithThatKubeconfig) {
  std::ofstream(dir / "config" / "preferences.json") << R"({"terminal":{"linux":{},"program":{"External":"Kitty"}}})";
  auto seen = dir / "seen";
  // Kitty is replaced by a script that notes the mode of the file it is given and then runs it.
  // The mode is written first, so it is on disk by the time the shell reports.
  write_script(dir, "bin/kitty", "stat -c %a \"$1\" > " + seen.string() + ".mode; exec \"$1\"\n");
  ASSERT_EQ(::mkfifo(seen.c_str(), 0600), 0);  // reading it waits for the shell to write
  write_script(dir, "bin/fake-shell", "printenv KUBECONFIG > " + seen.string() + "\n");
  env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  env.set("SHELL", (dir / "bin" / "fake-shell").string());
  // Sends temporary files into the test's directory, which is removed with them.
  env.set("TMPDIR", dir.path().string());
  auto cfg = dir.write("two", fake.kubeconfig());
  app->state = state_with_kubeconfig(cfg);
  auto a = call(app, "start_terminal", json::object{{"contexts", json::array{"fake-token"}}});
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  // Opening the FIFO blocks until a writer appears, so a shell that never starts would hang the
  // test without this limit.
  Watchdog watchdog("the external terminal's shell", std::chrono::seconds(30));
  std::string kubeconfig;
  // The shell's single line is the KUBECONFIG it was started with.
  std::getline(std::ifstream(seen), kubeconfig);
  // The script must be executable to be run directly, yet closed to other users.
  EXPECT_EQ(read_text(seen.string() + ".mode"), "700\n");
  EXPECT_TRUE(fs::path(kubeconfig).filename().string().starts_with("tessaryn-cfg-"));
  auto current = run_kubectl(kubeconfig, dir.path(), {"config", "current-context"});
  EXPECT_EQ(current.out, "fake-token\n");
}

// A second client of the fake's exec: python3-kubernetes over v4.channel.k8s.io,
// with standard output and error on their channels and the exit code in the Status.
TEST_F(KubectlTerminals, PythonClientExecsOverV4) {
  auto cfg = dir.write("python-config", fake.kubeconfig());
  // The text goes through fmt::format, so its one pair of braces becomes the config path and any
  // further brace would have to be doubled. Inside the container $0 is the argument after the
  // script, so the code 3 gives "out 3", "err 3" and exit status 3.
  const std::string script = fmt::format(R"py(
import json
from kubernetes import client, config
from kubernetes.stream import stream
config.load_kube_config(config_file="{}", context="fake-token")
api = client.CoreV1Api()
runs = []
for code in (0, 3):
    ws = stream(api.connect_get_namespaced_pod_exec, "web-0", "default", container="app",
                command=["sh", "-c", "echo out $0; echo err $0 >&2; exit $0", str(code)],
                stdin=False, stdout=True, stderr=True, tty=False, _preload_content=False)
    ws.run_forever(timeout=20)
    runs.append([ws.read_stdout(), ws.read_stderr(), ws.returncode])
print(json.dumps(runs))
)py",
                                         cfg.string());
  // Each of the two runs may take 20 seconds, 40 together, which leaves room within the 60.
  Watchdog watchdog("the python exec client", std::chrono::seconds(60));
  // The client must reach the local server directly, whatever proxy is configured.
  auto python = run_tool({"/usr/bin/python3", "-c", script}, {{"NO_PROXY", "*"}, {"no_proxy", "*"}});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(json::parse(python.out), json::parse(R"([["out 0\n","err 0\n",0],["out 3\n","err 3\n",3]])"));
}

}  // namespace
}  // namespace tessaryn
