// The helm commands with the helm stand-in first on PATH: the command lines,
// the values file, the answers of helm's exits, cancellation and refusals.
#include "k8s/helm.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "base/timings.hpp"
#include "k8s/context.hpp"
#include "state/app_state.hpp"
#include "support/captured_log.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Argv = std::vector<std::string>;

class HelmCommands : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnvironment env;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  fs::path kubeconfig, tmp;

  void SetUp() override {
    // One context on one cluster is all the commands need here. ARollbackHoldsNoWorker counts on
    // exactly one context being listed.
    kubeconfig = dir.write("config", "clusters: [{name: c, cluster: {server: 'https://127.0.0.1:1'}}]\n"
                                     "contexts: [{name: ctx, context: {cluster: c}}]\n");
    app->state = state_with_kubeconfig(kubeconfig);
    fs::create_directories(dir / "bin");
    fs::create_symlink(TESSARYN_FAKE_HELM_BIN, dir / "bin" / "helm");
    tmp = dir / "tmp";
    fs::create_directories(tmp);
    // PATH holds this one directory and nothing else, so a helm installed on the machine cannot be
    // picked up by mistake.
    env.set("PATH", (dir / "bin").string());
    env.set("FAKE_HELM_DIR", dir.path().string());
    // The values files are created below TMPDIR. A folder used for nothing else lets a test prove
    // the cleanup just by finding it empty.
    env.set("TMPDIR", tmp.string());
  }

  void script(const json::object& s) { dir.write("script.json", json::serialize(s)); }

  // A missing file yields no lines and so an empty list, which is the right answer both before the
  // first run and after a test has removed the file.
  std::vector<json::object> runs() {
    std::vector<json::object> out;
    std::ifstream in(dir / "runs.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line).as_object());
    return out;
  }
  // The runs of helm itself (not the signal notes).
  std::vector<json::object> helm_runs() {
    std::vector<json::object> out;
    for (auto& r : runs())
      if (r.contains("argv")) out.push_back(std::move(r));
    return out;
  }
  // Lines without argv are the signal notes, so the difference is the number of SIGTERMs received:
  // one run and one note give 2 - 1 = 1. A SIGKILL cannot be caught and leaves no note.
  std::size_t terms() { return runs().size() - helm_runs().size(); }
  // The recorded words start with the subcommand; the program name is not among them.
  static Argv argv_of(const json::object& run) {
    Argv out;
    for (const auto& a : run.at("argv").as_array()) out.emplace_back(a.as_string());
    return out;
  }
  // Also fails when the private directory around a values file is left behind, not just the file.
  bool tmp_is_empty() { return fs::is_empty(tmp); }

  // Starts from a valid upgrade and lets extra replace or add single keys, so a test names just
  // the argument it is about.
  static json::object upgrade_args(json::object extra = {}) {
    json::object a{{"id", "up-1"},         {"context", "ctx"},           {"namespace", "default"},
                   {"name", "web"},        {"repoChart", "repo-a/nginx"}, {"chartVersion", "1.2.0"},
                   {"values", "replicaCount: 2\n"}, {"force", false}};
    for (auto& kv : extra) a[kv.key()] = kv.value();
    return a;
  }
  // Comes back with the finished answer, so a test that must act while helm is running uses
  // start_upgrade instead.
  Answer upgrade(json::object extra = {}) { return call(app, "upgrade_helm_release", upgrade_args(std::move(extra))); }
  // Returns at once with the recorder that will receive the answer. It keeps the default id up-1,
  // the one upgrade_registered looks for.
  std::shared_ptr<Recorder> start_upgrade() {
    auto rec = std::make_shared<Recorder>();
    handle_invoke(&trace_ipc_command, Invoke{"upgrade_helm_release", upgrade_args(), "main",
                                             Resolver("upgrade_helm_release", rec), app, {}});
    return rec;
  }
  // Waits (up to 20 s) until helm runs and the upgrade is registered.
  bool upgrade_registered() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!helm_runs().empty() && app->state->cancellable_operations.lock("x")->count("up-1")) return true;
      std::this_thread::yield();
    }
    return false;
  }
  Answer cancel(const std::string& id) { return call(app, "cancel_operation", json::object{{"id", id}}); }

  // An ASSERT needs a function that returns void and leaves only this helper, so the calling test
  // goes on after a failure here.
  static void expect_rejected(const Answer& a, unsigned code, const std::string& message, bool log = false) {
    ASSERT_FALSE(a.resolved) << json::serialize(a.value);
    EXPECT_EQ(a.value.at("code").to_number<unsigned>(), code);
    EXPECT_EQ(a.value.at("message").as_string(), message);
    EXPECT_EQ(a.value.at("log"), log);
  }
};

// A shortened grace after SIGTERM for one test.
// Long enough for a helm that obeys the SIGTERM to end on a loaded machine.
struct ShortStopGrace {
  // Serves twice: as the grace that is set and as the least time that the killed case must have
  // taken.
  static constexpr Millis kGrace{2000};
  // All timings are kept, not just the changed one, and the destructor restores them even when an
  // ASSERT leaves the test early.
  Timings saved = timings();
  ShortStopGrace() {
    Timings t = saved;
    t.helm_upgrade_stop_grace = kGrace;
    set_timings(t);
  }
  ~ShortStopGrace() { set_timings(saved); }
};

// Values often hold passwords, so they must reach helm by file and appear neither on the command
// line nor in the log. The second round shows that empty values still get a file of their own.
TEST_F(HelmCommands, UpgradeHandsTheValuesToHelmInAPrivateFile) {
  CapturedLog log;
  for (const std::string& values : std::vector<std::string>{"replicaCount: 2\nadminPassword: hunter2\n", ""}) {
    fs::remove(dir / "runs.jsonl");
    EXPECT_EQ(upgrade({{"values", values}}).value, "completed");
    auto r = helm_runs();
    ASSERT_EQ(r.size(), 1u);
    auto argv = argv_of(r[0]);
    ASSERT_EQ(argv.size(), 12u);
    // The path is random, so it is taken from the command line and put into the expected one. The
    // size check above has to come first, since argv[6] must exist.
    std::string file = argv[6];
    EXPECT_EQ(argv, (Argv{"upgrade", "web", "repo-a/nginx", "--version", "1.2.0", "-f", file, "-n", "default",
                          "--reset-values", "--kube-context", "ctx"}));
    // The file lies in a directory of its own directly below TMPDIR, and its name carries twelve
    // random letters or digits.
    EXPECT_TRUE(std::regex_match(file, std::regex(tmp.string() + "/[^/]+/helm-upgrade-[A-Za-z0-9]{12}\\.yaml")))
        << file;
    EXPECT_EQ(r[0].at("KUBECONFIG").as_string(), kubeconfig.string());
    EXPECT_EQ(r[0].at("stdin"), "");
    const auto& seen = r[0].at("file");
    EXPECT_EQ(seen.at("bytes").as_string(), values);
    EXPECT_EQ(seen.at("regular"), true);
    EXPECT_EQ(seen.at("mode").to_number<int>(), 0600);
    EXPECT_EQ(seen.at("dirMode").to_number<int>(), 0700);
    EXPECT_TRUE(tmp_is_empty());
  }
  EXPECT_EQ(log.count("hunter2"), 0u);
}

// The message is helm's stderr with outer white space trimmed. When that leaves nothing, as with a
// blank and a newline, the exit code is named instead. Output on stdout does not enter the
// message.
TEST_F(HelmCommands, UpgradeFailuresAnswerWithHelmsErrorText) {
  CapturedLog log;
  struct Case {
    std::string out, err;
    int exit;
    std::string message;
  } cases[] = {
      {"", "", 1, "helm upgrade exited with code 1"},
      {"", " \n", 2, "helm upgrade exited with code 2"},
      {"", "Error: UPGRADE FAILED: another operation is in progress\n", 1,
       "Error: UPGRADE FAILED: another operation is in progress"},
      // Chart notes print passwords; the record of the run keeps them out.
      {"NOTES:\nadmin password: s3cr3t-pw\n", "Error: timed out\n", 1, "Error: timed out"},
  };
  for (const auto& c : cases) {
    script({{"upgrade", {{"stdout", c.out}, {"stderr", c.err}, {"exit", c.exit}}}});
    expect_rejected(upgrade(), 0, c.message);
    EXPECT_TRUE(tmp_is_empty()) << c.message;
  }
  // Three of the four cases exit with 1; the other exits with 2 and has a different line.
  EXPECT_EQ(log.count("helm upgrade of release 'web' exited with exit status: 1: "), 3u);
  EXPECT_EQ(log.count("s3cr3t-pw"), 0u);
  // The heading of the notes is still logged once, while the password below it is not.
  EXPECT_EQ(log.count("NOTES:"), 1u);
}

// --force-conflicts exists from helm 4 on; helm 3 refuses it. When the version
// cannot be told, the option goes to helm and helm's own error explains.
TEST_F(HelmCommands, ForceConflictsOnlyForHelmFourAndLater) {
  struct Case {
    std::string name;
    json::object script;
    bool passed;
    std::string answer;  // "completed" or the error message
  } cases[] = {
      {"helm 3", {}, false, "completed"},
      {"helm 4", {{"major", 4}}, true, "completed"},
      {"version fails", {{"version", {{"stderr", "Error: broken\n"}, {"exit", 1}}}}, true,
       "Error: unknown flag: --force-conflicts"},
      {"no version printed", {{"version", {{"stdout", "\n"}}}}, true, "Error: unknown flag: --force-conflicts"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    fs::remove(dir / "runs.jsonl");
    script(c.script);
    auto a = upgrade({{"force", true}});
    if (c.answer == "completed") EXPECT_EQ(a.value, "completed") << c.name;
    else expect_rejected(a, 0, c.answer);
    auto r = helm_runs();
    // With force there are two runs: the version query, then the upgrade. Without it, as in the
    // first upgrade test, helm runs once.
    ASSERT_EQ(r.size(), 2u) << c.name;
    EXPECT_EQ(argv_of(r[0]), (Argv{"version", "--short", "--kube-context", "ctx"})) << c.name;
    auto argv = argv_of(r[1]);
    // The last three words are enough to tell the cases apart. With the option they are
    // --force-conflicts and the context pair, and --reset-values moves to fourth from the end;
    // without it --reset-values is the first of the three.
    Argv tail(argv.end() - 3, argv.end());
    EXPECT_EQ(tail, c.passed ? (Argv{"--force-conflicts", "--kube-context", "ctx"})
                             : (Argv{"--reset-values", "--kube-context", "ctx"}))
        << c.name;
    if (c.passed) EXPECT_EQ(argv[argv.size() - 4], "--reset-values") << c.name;
    // Leaving out an option the user asked for must be visible in the log, so this line appears
    // for helm 3 and in no other case.
    EXPECT_EQ(log.count("helm v3.21.4+g0e5b0d4 has no --force-conflicts; upgrading release 'web' without it"),
              c.passed ? 0u : 1u)
        << c.name;
    EXPECT_TRUE(tmp_is_empty()) << c.name;
  }
}

// A cancel sends one SIGTERM; how helm ends after it decides the answer, and
// a helm that ignores it is killed after the grace.
TEST_F(HelmCommands, CancelStopsHelmWithOneTerm) {
  // Set before any upgrade starts and undone when the test ends, so the case that ignores SIGTERM
  // costs about two seconds.
  ShortStopGrace grace;
  struct Case {
    std::string term;
    std::string answer;
    bool killed;
  } cases[] = {
      {"exit143", "cancelled", false},
      {"exit0", "completed", false},
      {"ignore", "cancelled", true},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    fs::remove(dir / "runs.jsonl");
    // The delay of a minute keeps helm from finishing by itself, so the way it ends follows from
    // the cancel.
    script({{"upgrade", {{"delayMs", 60'000}, {"term", c.term}}}});
    auto rec = start_upgrade();
    ASSERT_TRUE(upgrade_registered()) << c.term;
    // Taken before the cancel is sent, so the measured time includes the full grace and the lower
    // bound below holds.
    auto started = std::chrono::steady_clock::now();
    // A user may press cancel twice. Both calls answer null, and the count of one SIGTERM below
    // shows that the second sends no further signal.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(cancel("up-1").value, nullptr);
    auto a = rec->wait();
    // A helm that exits with 0 after the SIGTERM has finished its upgrade, so the answer is
    // completed even though a cancel was sent.
    EXPECT_EQ(a.value, json::value(c.answer)) << c.term << " " << json::serialize(a.value);
    EXPECT_EQ(terms(), 1u) << c.term;
    EXPECT_FALSE(app->state->cancellable_operations.lock("x")->count("up-1")) << c.term;
    EXPECT_TRUE(tmp_is_empty()) << c.term;
    EXPECT_EQ(log.count("helm upgrade of release 'web' did not stop after SIGTERM, killing it"), c.killed ? 1u : 0u)
        << c.term;
    if (c.killed) EXPECT_GE(std::chrono::steady_clock::now() - started, ShortStopGrace::kGrace) << c.term;
    // Nothing of helm's output is recorded for a cancelled run.
    EXPECT_EQ(log.count("exited with"), 0u) << c.term;
  }
}

// Only a registered upgrade can be cancelled: a cancel that comes before it
// is not remembered, and one for an id nobody uses is no error.
TEST_F(HelmCommands, CancelOfAnUnregisteredIdDoesNothing) {
  // This cancel uses the id of the upgrade that follows. If it were remembered, that upgrade would
  // answer cancelled instead of completed.
  EXPECT_EQ(cancel("up-1").value, nullptr);
  EXPECT_EQ(upgrade().value, "completed");
  script({{"upgrade", {{"delayMs", 60'000}}}});
  auto rec = start_upgrade();
  ASSERT_TRUE(upgrade_registered());
  auto a = cancel("somebody-else");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.value, nullptr);
  // No answer yet and no signal: the upgrade is still running after the cancel for a different id.
  EXPECT_EQ(rec->count(), 0);
  EXPECT_EQ(terms(), 0u);
  // Ends the run by its own id; otherwise the test would have to sit out the minute's delay.
  cancel("up-1");
  EXPECT_EQ(rec->wait().value, "cancelled");
}

// Unlike an upgrade, which answers completed, these two hand back helm's stdout unchanged,
// trailing newlines included. The revision is sent as a number and reaches helm as the word 3.
TEST_F(HelmCommands, RollbackAndUninstallAnswerWithHelmsOutput) {
  script({{"rollback", {{"stdout", "Rollback was a success! Happy Helming!\n\n"}}},
          {"uninstall", {{"stdout", "release \"web\" uninstalled\n"}}}});
  json::object release{{"context", "ctx"}, {"namespace", "default"}, {"name", "web"}};
  json::object rollback = release;
  rollback["revision"] = 3;
  EXPECT_EQ(call(app, "rollback_helm_release", rollback).value, "Rollback was a success! Happy Helming!\n\n");
  EXPECT_EQ(call(app, "uninstall_helm_release", release).value, "release \"web\" uninstalled\n");
  auto r = helm_runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(argv_of(r[0]), (Argv{"rollback", "-n", "default", "web", "3", "--kube-context", "ctx"}));
  EXPECT_EQ(argv_of(r[1]), (Argv{"uninstall", "-n", "default", "web", "--kube-context", "ctx"}));
  for (const auto& run : r) {
    EXPECT_EQ(run.at("KUBECONFIG").as_string(), kubeconfig.string());
    EXPECT_EQ(run.at("stdin"), "");
  }

  script({{"rollback", {{"stderr", "Error: release: not found\n"}, {"exit", 1}}}});
  // The failure text wraps stderr untrimmed, which is why a newline stands before the exit code.
  expect_rejected(call(app, "rollback_helm_release", rollback), 0, "helm error: Error: release: not found\n (code 1)");

  // A revision is an unsigned 32-bit integer. Refused are a negative number, a fraction,
  // 4294967296, which is one above the largest value, and a number written as a string.
  for (json::value revision : {json::value(-1), json::value(1.5), json::value(4294967296LL), json::value("3")}) {
    rollback["revision"] = revision;
    auto a = call(app, "rollback_helm_release", rollback);
    EXPECT_FALSE(a.resolved) << json::serialize(revision);
    EXPECT_NE(json::serialize(a.value).find("invalid args `revision`"), std::string::npos) << json::serialize(a.value);
  }
  // The two successful runs and the failed rollback make three.
  EXPECT_EQ(helm_runs().size(), 3u);  // none of the refused revisions reached helm
}

// Both limits are tested: 53 characters pass and 54 fail. Each label between dots has to start and
// end with a lower-case letter or digit, so a leading or trailing hyphen, a trailing dot and the
// empty label in a..b are refused. The leading hyphen matters most, as helm would take such a name
// for an option.
TEST(HelmReleaseName, IsALowerCaseSubdomainOfAtMost53) {
  for (const std::string& ok : std::vector<std::string>{"web", "a", "0", "my-release.v2", std::string(53, 'a')})
    EXPECT_TRUE(is_helm_release_name(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", std::string(54, 'a'), "Web", "-web", "web-", "--dry-run", "web_1", "a..b", "web/x",
                          "web.", " web"})
    EXPECT_FALSE(is_helm_release_name(bad)) << bad;
}

// No argument becomes a helm option: a release name or chart that helm could
// read as one is refused before the values file is written or helm runs. The
// namespace and chart version follow an option, so helm reads them as values.
TEST_F(HelmCommands, WordsHelmWouldReadAsOptionsAreRefused) {
  struct Case {
    std::string command;
    json::object args;
    std::string message;
  } cases[] = {
      {"upgrade_helm_release", upgrade_args({{"name", "--dry-run"}, {"force", true}}), "Invalid release name '--dry-run'"},
      {"upgrade_helm_release", upgrade_args({{"name", std::string(54, 'w')}}),
       "Invalid release name '" + std::string(54, 'w') + "'"},
      {"upgrade_helm_release", upgrade_args({{"repoChart", "--post-renderer=/bin/sh"}, {"force", true}}),
       "Invalid chart '--post-renderer=/bin/sh'"},
      {"upgrade_helm_release", upgrade_args({{"repoChart", ""}}), "Invalid chart ''"},
      {"rollback_helm_release", {{"context", "ctx"}, {"namespace", "default"}, {"name", "--dry-run"}, {"revision", 1}},
       "Invalid release name '--dry-run'"},
      {"uninstall_helm_release", {{"context", "ctx"}, {"namespace", "default"}, {"name", "-n"}},
       "Invalid release name '-n'"},
  };
  // Two of the upgrades ask for force, which would normally run helm for its version first. That
  // no run is recorded shows the names are checked before that query too.
  for (const auto& c : cases) expect_rejected(call(app, c.command, c.args), 400, c.message);
  EXPECT_TRUE(helm_runs().empty());
  EXPECT_TRUE(tmp_is_empty());

  // The text refused as a chart above is accepted as a namespace, because it follows -n.
  EXPECT_EQ(upgrade({{"namespace", "--post-renderer=/bin/sh"}, {"chartVersion", "--devel"}}).value, "completed");
  auto argv = argv_of(helm_runs().at(0));
  // Positions 3 and 4 hold --version and its value, positions 7 and 8 hold -n and its value; -f
  // and the values file lie between them.
  EXPECT_EQ(Argv(argv.begin() + 3, argv.begin() + 5), (Argv{"--version", "--devel"}));
  EXPECT_EQ(Argv(argv.begin() + 7, argv.begin() + 9), (Argv{"-n", "--post-renderer=/bin/sh"}));
}

// helm is asked for /nginx, and its result is then narrowed to names that end in exactly that,
// which drops repo-a/nginx-ingress and the bare nginx. The order is helm's own and is not sorted
// by version. Each entry is rebuilt with three keys in a fixed order, so description disappears
// and the last item's keys are rearranged.
TEST_F(HelmCommands, ChartVersionsOfThatNameFromEveryRepository) {
  script({{"search", {{"stdout", R"([{"name":"repo-a/nginx","version":"1.2.0","app_version":"1.25.0","description":"x"},
    {"name":"repo-a/nginx-ingress","version":"4.0.0","app_version":"1.9.0"},
    {"name":"nginx","version":"0.1.0"},
    {"name":"repo-b/nginx","version":"0.9.0"},
    {"app_version":"1.24.0","version":"1.1.0","name":"repo-a/nginx"}])"}}}});
  auto a = call(app, "list_chart_versions", json::object{{"context", "ctx"}, {"chartName", "nginx"}});
  EXPECT_EQ(json::serialize(a.value),
            R"([{"name":"repo-a/nginx","version":"1.2.0","app_version":"1.25.0"},)"
            R"({"name":"repo-b/nginx","version":"0.9.0","app_version":null},)"
            R"({"name":"repo-a/nginx","version":"1.1.0","app_version":"1.24.0"}])");
  EXPECT_EQ(argv_of(helm_runs().at(0)), (Argv{"search", "repo", "/nginx", "--versions", "-o", "json", "--kube-context", "ctx"}));

  // No match is a valid answer: an empty list, not an error.
  script({{"search", {{"stdout", "[]\n"}}}});
  EXPECT_EQ(json::serialize(call(app, "list_chart_versions", json::object{{"context", "ctx"}, {"chartName", "nginx"}}).value),
            "[]");
  // helm succeeds here but prints text that is not JSON. The call is rejected with log true, and
  // the check covers just the position at the end of the message.
  script({{"search", {{"stdout", "WARNING: no repositories\n"}}}});
  auto bad = call(app, "list_chart_versions", json::object{{"context", "ctx"}, {"chartName", "nginx"}});
  ASSERT_FALSE(bad.resolved);
  EXPECT_EQ(bad.value.at("code"), 0);
  EXPECT_EQ(bad.value.at("log"), true);
  EXPECT_TRUE(std::regex_search(std::string(bad.value.at("message").as_string()), std::regex(" at line 1 column \\d+$")))
      << json::serialize(bad.value);
}

TEST_F(HelmCommands, WithoutHelmOnPathEveryCommandAnswers9001) {
  // This directory is not created, so the lookup has nowhere to find helm.
  env.set("PATH", (dir / "empty").string());
  json::object release{{"context", "ctx"}, {"namespace", "default"}, {"name", "web"}};
  json::object rollback = release;
  rollback["revision"] = 1;
  std::pair<std::string, json::object> calls[] = {
      {"upgrade_helm_release", upgrade_args()},
      {"upgrade_helm_release", upgrade_args({{"force", true}})},
      {"rollback_helm_release", rollback},
      {"uninstall_helm_release", release},
      {"list_chart_versions", {{"context", "ctx"}, {"chartName", "nginx"}}},
  };
  for (const auto& [command, args] : calls)
    expect_rejected(call(app, command, args), 9001, "Could not find 'helm' binary on your system PATH.");
  EXPECT_TRUE(tmp_is_empty());
}

// A run holds no runtime thread while helm works: on one thread, a context
// list sent after a rollback whose helm takes 2 s answers first.
TEST_F(HelmCommands, ARollbackHoldsNoWorker) {
  // Two seconds are long compared with reading a kubeconfig, so the order of the two answers does
  // not hang on small timing differences.
  script({{"rollback", {{"delayMs", 2000}, {"stdout", "done\n"}}}});
  auto rollback = std::make_shared<Recorder>();
  auto contexts = std::make_shared<Recorder>();
  // Starts at -1, a value no count can have, so a context list that did not finish is told apart
  // from one that finished first.
  int rollback_count_when_contexts_answered = -1;
  // (built outside the coroutines: g++ 12 miscompiles braced temporaries in a co_await)
  Invoke rollback_call{"rollback_helm_release",
                       json::object{{"context", "ctx"}, {"namespace", "default"}, {"name", "web"}, {"revision", 2}},
                       "main", Resolver("rollback_helm_release", rollback), app, {}};
  Invoke contexts_call{"list_contexts", json::object{}, "main", Resolver("list_contexts", contexts), app, {}};
  boost::asio::io_context io;
  // The rollback is spawned first and so starts first. If it blocked the thread while helm runs,
  // the context list could not begin until the rollback had been answered.
  boost::asio::co_spawn(io, cmd_rollback_helm_release(std::move(rollback_call)), boost::asio::detached);
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await cmd_list_contexts(std::move(contexts_call));
        // Read right after the context list ends: 0 means the rollback is still unanswered, while
        // a blocked thread would have made it 1.
        rollback_count_when_contexts_answered = rollback->count();
      },
      boost::asio::detached);
  // The only thread that drives both coroutines is this one. It returns when both are finished, so
  // the answers read below are already there.
  io.run();
  EXPECT_EQ(rollback_count_when_contexts_answered, 0);
  EXPECT_EQ(contexts->wait().value.as_array().size(), 1u);
  EXPECT_EQ(rollback->wait().value, "done\n");
}

}  // namespace
}  // namespace tessaryn
