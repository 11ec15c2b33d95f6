#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <thread>
#include <algorithm>
#include <cstdio>

#include "base/timings.hpp"
#include "fakes/webservice/service.hpp"
#include "support/captured_log.hpp"
#include "support/kube_support.hpp"
#include "support/minisign_tool.hpp"
#include "support/release_feed.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_timings.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"
#include "preferences.hpp"
#include <fmt/format.h>

namespace tessaryn {
namespace {

using fakes::Artefact;
using fakes::WebScript;

// Records the restart question and answers it from a queue (or holds it).
class UpdateApp : public testing::TestApp {
 public:
  void message_dialog(const MessageRequest& request, MessageDone done) override {
    std::unique_lock lk(m);
    asked.push_back(request);
    cv.notify_all();
    if (hold) {
      held = std::move(done);
      return;
    }
    std::optional<std::string> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    lk.unlock();
    done(answer);
  }
  std::string restart(const std::filesystem::path& executable) override {
    std::lock_guard lk(m);
    restarts.push_back(executable);
    return "the test does not restart";
  }
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> answers;
  std::vector<MessageRequest> asked;
  std::vector<std::filesystem::path> restarts;
  bool hold = false;
  MessageDone held;
};

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

class UpdateTest : public ::testing::Test {
 protected:
  fakes::FakeWebService web;
  testing::TempDir keys, install;
  std::shared_ptr<UpdateApp> app = std::make_shared<UpdateApp>();
  testing::ScopedEnvironment env;
  testing::SigningKey key, other;
  std::string build = std::string(1000, 'n');
  std::filesystem::path target;

  void SetUp() override {
    if (!testing::minisign_program()) GTEST_SKIP() << "minisign is not installed (scripts/setup installs it)";
    key = testing::make_signing_key(keys.path(), "release");
    other = testing::make_signing_key(keys.path(), "other");
    for (std::size_t i = 0; i < build.size(); ++i) build[i] = static_cast<char>(i * 13 + 1);
    target = install.write("tessaryn", "the running build");
    ::chmod(target.c_str(), 0755);
    env.set("TESSARYN_UPDATER_ENDPOINT", web.url() + "/api/latest");
    env.set("TESSARYN_UPDATER_PUBKEY", key.public_base64);
    env.set("TESSARYN_VERSIONS_URL", web.url() + "/api/versions");
    env.set("TESSARYN_UPDATE_TARGET", target.string());
    for (auto v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "APPIMAGE"})
      env.unset(v);
    app->paths.config_dir = "/nonexistent/tessaryn-config";
    app->test_settings = AppHandle::TestSettings::FromEnvironment;
    web.script("/api/versions", {WebScript::Mode::Body, 200, testing::kTwoVersionsAhead});
  }

  void publish(const testing::Release& r, Artefact artefact = {}) {
    testing::publish_release(web, keys.path(), key, build, r, std::move(artefact));
  }
  testing::Answer call(const std::string& command) { return testing::call(app, command, json::object{}); }
  std::vector<double> progress() const {
    std::vector<double> out;
    for (const auto& e : app->events())
      if (e.name == "update-download-progress") out.push_back(e.payload.as_double());
    return out;
  }
  bool fetched_artefact() const {
    for (const auto& r : web.journal())
      if (r.target.starts_with("/artefacts/")) return true;
    return false;
  }
};

std::vector<std::string> header_names(const fakes::WebRequest& r) {
  std::vector<std::string> out;
  for (const auto& [n, v] : r.headers)
    if (n == "Device-ID" || n == "Device-Name" || n == "User-Agent") out.push_back(n + "=" + v);
  return out;
}

TEST_F(UpdateTest, CheckOffersTheUpdateCountingThePublishedVersions) {
  publish({});
  auto a = call("check_for_updates");
  ASSERT_TRUE(a.resolved) << a.value;
  EXPECT_EQ(json::serialize(a.value),
            R"({"version":"1.22.0","date":"2026-01-15T10:00:00Z","versions_behind":2,"notes":"<b>Fixes</b> & more"})");
  auto sent = web.journal();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/latest");
  EXPECT_EQ(header_names(sent[0]), (std::vector<std::string>{"Device-ID=device", "User-Agent=agent"}));
  EXPECT_EQ(sent[1].target, "/api/versions");
  EXPECT_EQ(header_names(sent[1]), (std::vector<std::string>{"User-Agent=agent"}));
  EXPECT_FALSE(fetched_artefact());

  struct Case {
    WebScript versions;
    unsigned behind;
    bool warned;
  } cases[] = {
      {{WebScript::Mode::Body, 500, R"([{"version":"1.21.8"}])"}, 1, false},
      {{WebScript::Mode::Body, 500, R"([{"version":"1.21.8"},{"version":"1.23.0"}])"}, 2, false},
      {{WebScript::Mode::Body, 200, "[]"}, 1, true},
      {{WebScript::Mode::NotJson, 200, ""}, 1, false},
      {{WebScript::Mode::Drop}, 1, false},
  };
  for (const auto& c : cases) {
    testing::CapturedLog log;
    web.script("/api/versions", c.versions);
    auto got = call("check_for_updates");
    ASSERT_TRUE(got.resolved) << got.value;
    EXPECT_EQ(got.value.at("versions_behind"), c.behind) << c.versions.body;
    EXPECT_EQ(log.count("versions_behind is 0 but an update was found; defaulting to 1"), c.warned ? 1u : 0u);
  }
}

TEST_F(UpdateTest, NothingNewerMeansNullAndNoDownload) {
  for (const char* version : {"1.21.6", "1.21.5", "v1.21.6"}) {
    publish({.version = version, .comment = std::string("version=") + version});
    EXPECT_EQ(call("check_for_updates").value, json::value(nullptr)) << version;
    EXPECT_EQ(call("start_update").value, json::value(nullptr)) << version;
  }
  web.script("/api/latest", {WebScript::Mode::None, 204, ""});
  EXPECT_EQ(call("start_update").value, json::value(nullptr));
  EXPECT_FALSE(fetched_artefact());
  EXPECT_TRUE(app->asked.empty());
  EXPECT_EQ(testing::read_text(target), "the running build");
}

TEST_F(UpdateTest, InstallsWithProgressThenAsksToRestart) {
  // An event for every piece here; how often they may come is the next test's.
  testing::ScopedTimings every_piece([](Timings& t) { t.update_progress_interval = std::chrono::milliseconds(0); });
  Artefact pieces;
  pieces.pieces = {400, 400, 200};
  pieces.piece_delay = std::chrono::milliseconds(100);  // long enough for each piece to be read alone
  publish({}, pieces);
  app->answers = {"No"};
  auto a = call("start_update");
  ASSERT_TRUE(a.resolved) << a.value;
  EXPECT_EQ(a.value, json::value(nullptr));
  EXPECT_EQ(progress(), (std::vector<double>{40.0, 80.0, 100.0}));
  ASSERT_EQ(app->asked.size(), 1u);
  EXPECT_EQ(app->asked[0].title, "Ready to Restart");
  EXPECT_EQ(app->asked[0].message, "The installation was successful, do you want to restart the application now?");
  EXPECT_EQ(app->asked[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_TRUE(app->restarts.empty());
  EXPECT_EQ(testing::read_text(target), build);
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(names_in(install.path()), std::vector<std::string>{"tessaryn"});
  for (const auto& r : web.journal())
    if (r.target.starts_with("/artefacts/"))
      EXPECT_EQ(header_names(r), (std::vector<std::string>{"Device-ID=device", "User-Agent=agent"}));

  // Without a length: no progress, and it still installs; "Yes" restarts the target.
  std::ofstream(target, std::ios::trunc) << "the running build";
  Artefact no_length;
  no_length.with_length = false;
  no_length.pieces = {300, 300};
  publish({}, no_length);
  app->answers = {"Yes"};
  auto before = progress().size();
  EXPECT_TRUE(call("start_update").resolved);
  EXPECT_EQ(progress().size(), before);
  EXPECT_EQ(testing::read_text(target), build);
  EXPECT_EQ(app->restarts, std::vector<std::filesystem::path>{target});
}

// A download of 30 MB goes to every window as a few progress events, not one
// per read, and the last one says it is complete.
TEST_F(UpdateTest, ALargeDownloadSendsProgressAtMostEveryInterval) {
  build.resize(30'000'000);
  for (std::size_t i = 0; i < build.size(); i += 4096) build[i] = static_cast<char>(i / 4096);
  publish({});
  app->answers = {"No"};
  ASSERT_TRUE(call("start_update").resolved);
  EXPECT_EQ(std::filesystem::file_size(target), build.size());
  auto sent = progress();
  std::printf("a 30 MB download sent %zu progress events\n", sent.size());
  ASSERT_FALSE(sent.empty());
  EXPECT_LT(sent.size(), 400u);
  EXPECT_EQ(sent.back(), 100.0);
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
}

// The stall limit bounds each wait for the next bytes, not the download: one
// that keeps coming for longer than the limit installs.
TEST_F(UpdateTest, ADownloadThatKeepsComingOutlastsTheStallLimit) {
  testing::ScopedTimings limits([](Timings& t) { t.update_stall_limit = std::chrono::milliseconds(600); });
  Artefact slow;
  slow.pieces = std::vector<std::size_t>(24, 40);
  slow.piece_delay = std::chrono::milliseconds(60);  // the whole download takes 1.5 s
  publish({}, slow);
  app->answers = {"No"};
  auto a = call("start_update");
  ASSERT_TRUE(a.resolved) << a.value;
  EXPECT_EQ(testing::read_text(target), build);
}

TEST_F(UpdateTest, EveryFailureRejectsAndLeavesTheExecutableAsItWas) {
  Artefact tampered;
  tampered.tampered = true;
  Artefact cut;
  cut.cut_after = 600;
  struct Case {
    std::string name;
    testing::Release release;
    Artefact artefact;
    std::string message;  // the start of the rejection's message
  } cases[] = {
      {"tampered", {}, tampered, "Failed to download update: the signature does not match the file"},
      {"cut off", {}, cut, "Failed to download update: "},
      {"other key", {.signer = &other}, {}, "Failed to download update: the signature was made with another key"},
      {"replayed version", {.comment = "version=1.21.9"}, {}, "Failed to download update: the signature's trusted comment does not name version 1.22.0"},
      {"remote http", {.url = "http://updates.example.test/tessaryn"}, {}, "Failed to download update: 'http://updates.example.test/tessaryn' is not an https address"},
      {"missing artefact", {.url = web.url() + "/artefacts/gone"}, {}, "Failed to download update: the download answered with status 404"},
  };
  for (const auto& c : cases) {
    publish(c.release, c.artefact);
    auto a = call("start_update");
    ASSERT_FALSE(a.resolved) << c.name << ": " << a.value;
    EXPECT_TRUE(std::string(a.value.at("message").as_string()).starts_with(c.message)) << c.name << ": " << a.value;
    EXPECT_EQ(a.value.at("code"), 0) << c.name;
    EXPECT_EQ(a.value.at("log"), true) << c.name;
    EXPECT_EQ(testing::read_text(target), "the running build") << c.name;
    EXPECT_EQ(names_in(install.path()), std::vector<std::string>{"tessaryn"}) << c.name;
  }
  EXPECT_TRUE(app->asked.empty());

  // A feed that cannot be read fails the check in both commands.
  web.script("/api/latest", {WebScript::Mode::Drop});
  for (const char* command : {"check_for_updates", "start_update"}) {
    auto a = call(command);
    ASSERT_FALSE(a.resolved) << command;
    EXPECT_TRUE(std::string(a.value.at("message").as_string()).starts_with("Failed to get update: ")) << a.value;
    EXPECT_EQ(a.value.at("log"), true);
  }
}

TEST_F(UpdateTest, ADirectoryThatTakesNoFileFailsBeforeTheDownload) {
  publish({});
  auto not_a_dir = install.write("plain-file", "x");
  env.set("TESSARYN_UPDATE_TARGET", (not_a_dir / "tessaryn").string());
  auto a = call("start_update");
  ASSERT_FALSE(a.resolved);
  EXPECT_TRUE(std::string(a.value.at("message").as_string()).starts_with("Failed to download update: could not create a file in "))
      << a.value;
  EXPECT_FALSE(fetched_artefact());
}

TEST_F(UpdateTest, AStalledDownloadEndsAtTheStallLimit) {
  Timings saved = timings(), t = saved;
  t.update_stall_limit = std::chrono::milliseconds(200);
  set_timings(t);
  Artefact stalled;
  stalled.pieces = {100};
  stalled.piece_delay = std::chrono::milliseconds(5'000);
  publish({}, stalled);
  auto started = std::chrono::steady_clock::now();
  auto a = call("start_update");
  set_timings(saved);
  EXPECT_FALSE(a.resolved);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(testing::read_text(target), "the running build");
  EXPECT_EQ(names_in(install.path()), std::vector<std::string>{"tessaryn"});
}

TEST_F(UpdateTest, ASecondInstallWhileOneRunsIsRefused) {
  publish({});
  app->hold = true;
  testing::Answer first;
  std::thread t([&] { first = call("start_update"); });
  {
    std::unique_lock lk(app->m);
    ASSERT_TRUE(app->cv.wait_for(lk, std::chrono::seconds(20), [&] { return !app->asked.empty(); }));
  }
  auto second = call("start_update");
  EXPECT_FALSE(second.resolved);
  EXPECT_EQ(json::serialize(second.value), R"({"code":0,"log":false,"message":"An update is already being installed."})");
  {
    std::lock_guard lk(app->m);
    app->held("No");
  }
  t.join();
  EXPECT_EQ(first.value, json::value(nullptr));
  // Once it ended, another may run.
  app->hold = false;
  EXPECT_TRUE(call("start_update").resolved);
}

TEST(UpdaterSettings, TheEnvironmentCountsOnlyInATestRun) {
  testing::ScopedEnvironment env;
  env.set("TESSARYN_UPDATER_ENDPOINT", "http://127.0.0.1:9/api/latest");
  env.set("TESSARYN_UPDATE_TARGET", "/tmp/elsewhere");
  env.unset("APPIMAGE");
  testing::TestApp app;
  {
    testing::CapturedLog log;
    auto s = updater::updater_settings(app);
    EXPECT_TRUE(s.endpoint.starts_with("https://")) << s.endpoint;
    EXPECT_EQ(s.running_version, "1.21.6");
    EXPECT_TRUE(s.versions_url.starts_with("https://")) << s.versions_url;
    // The built-in key is one the verifier takes.
    EXPECT_TRUE(updater::parse_minisign_key(s.pubkey)) << s.pubkey;
    EXPECT_EQ(log.count("TESSARYN_UPDATER_ENDPOINT is ignored"), 1u);
    auto t = updater::update_target(app);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, std::filesystem::canonical("/proc/self/exe"));
    env.set("APPIMAGE", "/opt/Tessaryn.AppImage");
    EXPECT_EQ(*updater::update_target(app), "/opt/Tessaryn.AppImage");
  }
  app.test_settings = AppHandle::TestSettings::FromEnvironment;
  EXPECT_EQ(updater::updater_settings(app).endpoint, "http://127.0.0.1:9/api/latest");
  EXPECT_EQ(*updater::update_target(app), "/tmp/elsewhere");
  // In tessaryn-invoke the environment's target is the only one.
  app.test_settings = AppHandle::TestSettings::InvokeTool;
  env.unset("TESSARYN_UPDATE_TARGET");
  EXPECT_FALSE(updater::update_target(app));
}

TEST(UpdaterProxy, AManualTextMustReadAsAUrlAsItStands) {
  net::Endpoint ep{false, "127.0.0.1", 80};
  testing::ScopedEnvironment env;
  for (auto v : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) env.unset(v);
  struct Case {
    std::string text;
    bool used;
  } cases[] = {
      {"http://127.0.0.1:3128", true},
      {"socks5h://proxy.test", true},
      {"127.0.0.1:3128", false},
      {"proxy.test:3128", false},
      {"http://", false},
      {"ftp://proxy.test:21", false},
      {"http://user:hunter2@proxy.test:notaport", false},
  };
  for (const auto& c : cases) {
    testing::CapturedLog log;
    auto p = updater::updater_proxy({ProxySetting::Kind::Manual, c.text}, ep);
    EXPECT_EQ(p.has_value(), c.used) << c.text;
    EXPECT_EQ(log.count("invalid manual updater proxy '"), c.used ? 0u : 1u) << c.text;
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
  }
  EXPECT_EQ(updater::updater_proxy({ProxySetting::Kind::Manual, "socks5h://proxy.test"}, ep)->port, 1080);
  EXPECT_FALSE(updater::updater_proxy({ProxySetting::Kind::Disabled, ""}, ep));
}

}  // namespace
}  // namespace tessaryn

namespace tessaryn {
namespace {

TEST_F(UpdateTest, AManualProxyCarriesTheCheckAndTheDownload) {
  testing::TempDir proxy_dir, config;
  auto proxy = testing::ProxyProcess::tinyproxy(proxy_dir);
  app->paths.config_dir = config.path();
  auto through_proxy = [&] {
    std::string log = testing::read_text(proxy.log);
    return log.find(fmt::format("127.0.0.1:{}", web.port())) != std::string::npos;
  };
  publish({});
  PreferencesContent p;
  p.proxy = {ProxySetting::Kind::Manual, fmt::format("http://127.0.0.1:{}", proxy.port)};
  write_preferences(*app, p);
  app->answers = {"No"};
  ASSERT_TRUE(call("check_for_updates").resolved);
  ASSERT_TRUE(call("start_update").resolved);
  EXPECT_EQ(testing::read_text(target), build);
  EXPECT_TRUE(through_proxy()) << testing::read_text(proxy.log);

  // Without a scheme the text is no URL: a warning, and the requests go direct.
  std::ofstream(proxy.log, std::ios::trunc).close();
  p.proxy.url = fmt::format("127.0.0.1:{}", proxy.port);
  write_preferences(*app, p);
  testing::CapturedLog log;
  ASSERT_TRUE(call("check_for_updates").resolved);
  EXPECT_EQ(log.count(fmt::format("invalid manual updater proxy '127.0.0.1:{}'", proxy.port)), 1u);
  EXPECT_FALSE(through_proxy()) << testing::read_text(proxy.log);
}

TEST_F(UpdateTest, ADownloadAboveTheSizeLimitIsRefused) {
  Timings saved = timings(), t = saved;
  t.update_size_limit = 999;
  set_timings(t);
  for (bool with_length : {true, false}) {
    Artefact a;
    a.with_length = with_length;
    publish({}, a);
    auto answer = call("start_update");
    EXPECT_EQ(answer.value.at("message"), json::value("Failed to download update: the update is larger than 999 bytes"))
        << with_length;
    EXPECT_EQ(testing::read_text(target), "the running build");
    EXPECT_EQ(names_in(install.path()), std::vector<std::string>{"tessaryn"});
  }
  set_timings(saved);
}

}  // namespace
}  // namespace tessaryn
