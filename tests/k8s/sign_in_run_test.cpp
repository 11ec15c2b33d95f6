/*
 * Runs run_sign_in against small shell scripts in place of the real sign-in tool, and checks what
 * it returns, what the UI channel receives and how a run is stopped. A test first writes
 * bin/gcloud, then calls run(), which drives the coroutine to its end and hands back an outcome or
 * an error. The shared state holds the loaded kubeconfig and, while a sign-in runs, the cancel
 * entry that another thread can use. Output lines gather in the channel across runs, so they must
 * be cleared before a second run's lines are compared.
 */
#include "k8s/signin/run.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fstream>
#include <thread>

#include "base/timings.hpp"
#include "k8s/config_location.hpp"
#include "state/app_state.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

class RecordingChannel : public Channel {
 public:
  std::uint64_t id() const override { return 1; }
  bool send(json::value m) override {
    std::lock_guard lk(m_);
    lines.push_back(std::string(m.at("line").as_string()));
    return true;
  }
  // Guards the writes in send(). The tests read lines without it, which is sound once run() has
  // returned.
  std::mutex m_;
  std::vector<std::string> lines;
};

class SignInRun : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScopedEnvironment environment;
  std::shared_ptr<TessarynState> state = make_state("", "", "");
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();

  void SetUp() override {
    // The plugin lives in a directory that also holds the sign-in tool.
    fs::create_directories(dir / "bin");
    script("bin/gke-gcloud-auth-plugin", "exit 0");
    // Users g and g2 run the same plugin by full path and differ in one argument, so they count as
    // one login. User adc asks for application default credentials, which is another login, and kl
    // needs a device code.
    std::ofstream(dir / "kubeconfig") << "clusters: [{name: c, cluster: {server: 'https://127.0.0.1:1'}}]\n"
                                         "users:\n"
                                         "- {name: g, user: {exec: {command: " << (dir / "bin/gke-gcloud-auth-plugin").string()
                                      << "}}}\n"
                                         "- {name: g2, user: {exec: {command: " << (dir / "bin/gke-gcloud-auth-plugin").string()
                                      << ", args: [--x]}}}\n"
                                         "- {name: adc, user: {exec: {command: gke-gcloud-auth-plugin, args: [--use_application_default_credentials]}}}\n"
                                         "- {name: kl, user: {exec: {command: kubelogin}}}\n"
                                         "contexts:\n"
                                         "- {name: one, context: {cluster: c, user: g}}\n"
                                         "- {name: two, context: {cluster: c, user: g2}}\n"
                                         "- {name: three, context: {cluster: c, user: adc}}\n"
                                         "- {name: device, context: {cluster: c, user: kl}}\n";
    state->config_locations.lock("x")->push_back(load_file_location(dir / "kubeconfig", true));
    // Both variables influence which login a plugin belongs to, so values from the developer's own
    // shell would change the results.
    environment.unset("CLOUDSDK_CONFIG");
    environment.unset("GOOGLE_APPLICATION_CREDENTIALS");
  }
  void script(const std::string& name, const std::string& body) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable. Writing the same name again replaces the script.
    std::ofstream(dir / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  Expected<SignInOutcome, CommandError> run(const std::string& context, const std::string& id = "s1") {
    boost::asio::io_context io;
    std::optional<Expected<SignInOutcome, CommandError>> out;
    boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
      out = co_await run_sign_in(*state, id, context, channel, nullptr);
    }, boost::asio::detached);
    // Returns once the coroutine has finished, which keeps its reference captures valid and means
    // out has been set by then.
    io.run();
    return std::move(*out);
  }
};

TEST_F(SignInRun, SuccessReconnectsEveryContextOfTheLogin) {
  script("bin/gcloud", "echo \"signing in as $1 $2 $3   \"; echo; echo '   '; echo 'token ya29.abcdef'");
  auto r = run("one");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(r->contexts, (std::vector<std::string>{"one", "two"}));  // "three" uses another login
  EXPECT_EQ(write_json(sign_in_outcome_to_json(*r)), R"({"status":"completed","contexts":["one","two"]})");
  // A run is registered under its id while it lasts, and the entry must be gone afterwards.
  EXPECT_TRUE(state->cancellable_operations.lock("x")->empty());
}

TEST_F(SignInRun, FailureQuotesTheLastTwentyErrorLines) {
  script("bin/gcloud", "i=1; while [ $i -le 25 ]; do echo \"err $i\" >&2; i=$((i+1)); done; exit 1");
  auto r = run("one");
  ASSERT_FALSE(r);
  std::string want = "'gcloud auth login --brief' failed with exit status: 1:\n";
  // Of 25 lines the last twenty are quoted, 6 to 25, joined by newlines with none at the end.
  for (int i = 6; i <= 25; ++i) want += "err " + std::to_string(i) + (i < 25 ? "\n" : "");
  EXPECT_EQ(r.error(), (CommandError{0, want, true}));
  EXPECT_EQ(channel->lines.size(), 25u);  // every line reached the UI
  // Without any output the message ends at the status, with no colon after it.
  script("bin/gcloud", "exit 1");
  EXPECT_EQ(run("one").error().message, "'gcloud auth login --brief' failed with exit status: 1");
  channel->lines.clear();
  // Nothing goes to standard error here, so the lines of standard output are quoted instead. Blank
  // lines are dropped, trailing spaces are cut and the bearer value is masked, both in the message
  // and on the channel.
  script("bin/gcloud", "echo 'Bearer abc.def   '; echo; echo '  '; echo only-stdout; exit 2");
  EXPECT_EQ(run("one").error().message, "'gcloud auth login --brief' failed with exit status: 2:\nBearer ***\nonly-stdout");
  EXPECT_EQ(channel->lines, (std::vector<std::string>{"Bearer ***", "only-stdout"}));
}

TEST_F(SignInRun, TheUserReadsTheDeviceCodeButNoSecret) {
  script("bin/gcloud", "echo 'Go to https://accounts.example/device?user_code=ABCD-EFGH and enter the code ABCD-EFGH'; "
                       "echo 'access_token=s3cret' >&2; exit 1");
  auto r = run("one");
  ASSERT_FALSE(r);
  EXPECT_EQ(channel->lines.size(), 2u);
  // Standard output and standard error are separate streams, so the order of the two lines is not
  // fixed and each is searched for.
  EXPECT_NE(std::find(channel->lines.begin(), channel->lines.end(),
                      "Go to https://accounts.example/device?user_code=ABCD-EFGH and enter the code ABCD-EFGH"),
            channel->lines.end());
  EXPECT_NE(std::find(channel->lines.begin(), channel->lines.end(), "access_token=***"), channel->lines.end());
}

TEST_F(SignInRun, MethodsThatCannotRunHere) {
  // kubelogin is recognised but needs a terminal, whereas "nowhere" is not in the kubeconfig at
  // all, hence the two different messages.
  EXPECT_EQ(run("device").error().message, "Sign in to 'device' from a terminal.");
  EXPECT_EQ(run("nowhere").error().message, "Tessaryn doesn't know how to sign in to 'nowhere'.");
}

TEST_F(SignInRun, CancelStopsTheToolAndItsGroup) {
  // The shell waits for a child of its own. If the shell alone were killed, the sleep would live
  // on and keep the inherited output open for up to thirty seconds.
  script("bin/gcloud", "sleep 30 & wait");
  std::thread canceller([&] {
    for (int i = 0; i < 500; ++i) {
      {
        // The entry appears only once run() has started, so the thread polls for it. The inner
        // scope gives the lock back before yielding, as the sign-in needs it to register.
        // Cancelling under the lock keeps the entry from being removed in between.
        auto ops = state->cancellable_operations.lock("x");
        if (auto it = ops->find("s1"); it != ops->end()) {
          it->second.cancel();
          return;
        }
      }
      std::this_thread::yield();
    }
  });
  auto r = run("one");
  canceller.join();
  // A cancelled sign-in is an outcome, not an error.
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
}

TEST_F(SignInRun, ToolsThatRunTooLongAreStopped) {
  // The timings are shared by the whole process, so the old ones are put back for the tests that
  // follow.
  Timings saved = timings();
  Timings t = saved;
  t.sign_in_limit = Millis(100);
  set_timings(t);
  script("bin/gcloud", "sleep 30");
  EXPECT_EQ(run("one").error().message, "Signing in took too long and was stopped.");
  set_timings(saved);
}

}  // namespace
}  // namespace tessaryn
