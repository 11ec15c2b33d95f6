// Watchers against the in-process fake API server, through start_watcher.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "fakes/apiserver/api.hpp"
#include "k8s/cmd.hpp"
#include "k8s/watch.hpp"
#include "platform/kube/watch_stream.hpp"
#include "platform/process/environment.hpp"
#include "support/kube_support.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using namespace testing;
namespace fs = std::filesystem;

json::value pods(int from, int n) {
  json::array a;
  for (int i = from; i < from + n; ++i)
    a.push_back(json::object{{"apiVersion", "v1"},
                             {"kind", "Pod"},
                             {"metadata", {{"name", fmt::format("pod-{:05}", i)}, {"namespace", "default"}}}});
  return a;
}

class WatchFake : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  Timings saved = timings();
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    Timings t = saved;
    // Long enough that a slow relist is not taken for a recovery.
    t.watch_recovery = Millis(2'000);
    t.watch_backoff_initial = Millis(20);
    // The fake ends each watch after 300 ms with a bookmark: not a quick end here.
    t.watch_quick_end = Millis(100);
    set_timings(t);
    fake.start();
    fake.api().set_watch_limit(Millis(300));
    auto file = dir.write("config", fake_token_kubeconfig(fake, {"fake"}));
    app->state = state_with_kubeconfig(file);
  }
  void TearDown() override {
    call(app, "abort_watcher", json::object{{"id", "w"}});
    set_timings(saved);
  }

  Answer start(std::string kind = "Pod", std::string api_version = "v1") {
    return call(app, "start_watcher",
                json::object{{"id", "w"}, {"context", "fake"}, {"apiVersion", api_version}, {"kind", kind},
                             {"namespace", "default"}, {"uidMap", json::object{}}, {"fieldSelector", ""},
                             {"labelSelector", ""}, {"onEvent", "__CHANNEL__:1"}});
  }
  // The channel's messages; "connected" (which a slow machine can send between
  // any two others) only where a test asks for it.
  bool keep_connected = false;
  std::vector<json::value> messages() {
    std::vector<json::value> out;
    for (auto& m : app->channel_messages(1))
      if (keep_connected || action(m) != "connected") out.push_back(m);
    return out;
  }
  // Waits until the channel holds n messages (or gives up after a while).
  std::vector<json::value> await(std::size_t n) {
    for (int i = 0; i < 1000 && messages().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return messages();
  }
  static std::string action(const json::value& m) { return std::string(m.at("action").as_string()); }
  int watch_requests() {
    int n = 0;
    for (auto& e : fake.api().journal())
      if (e.path == "/api/v1/namespaces/default/pods" && e.query.find("watch=") != std::string::npos) ++n;
    return n;
  }
  int list_requests() {
    int n = 0;
    for (auto& e : fake.api().journal())
      if (e.path == "/api/v1/namespaces/default/pods" && e.query.find("watch=") == std::string::npos) ++n;
    return n;
  }
};

TEST_F(WatchFake, ListsInPagesThenFollowsChanges) {
  fake.api().load(pods(0, 4500));
  auto r = start();
  ASSERT_TRUE(r.resolved) << write_json(r.value);
  auto m = await(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(action(m[0]), "restarted");
  EXPECT_EQ(m[0].at("objects").as_array().size(), 4500u);
  EXPECT_EQ(list_requests(), 3);

  fake.api().load(pods(9000, 1));
  m = await(2);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(action(m[1]), "applied");
  EXPECT_EQ(m[1].at("object").at("metadata").at("name"), "pod-09000");

  // The server ends watches after 300 ms: changes after that still arrive, with no new list.
  for (int i = 0; i < 1000 && watch_requests() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(watch_requests(), 2);
  ASSERT_TRUE(fake.api().remove_object("v1", "Pod", "default", "pod-00001"));
  m = await(3);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(action(m[2]), "deleted");
  EXPECT_EQ(list_requests(), 3);

  // Once the history is gone the watch answers 410 and the watcher lists again.
  fake.api().compact_history();
  fake.api().load(pods(9001, 1));
  m = await(5);
  ASSERT_GE(m.size(), 5u);
  EXPECT_EQ(action(m[3]), "error");
  EXPECT_EQ(m[3].at("code"), 410);
  EXPECT_EQ(action(m.back()), "restarted");
  EXPECT_EQ(m.back().at("objects").as_array().size(), 1u);  // only pod-09001 is new to the UI
}

// Programs started while the login environment is still being imported wait
// for it without holding their runtime threads: a watcher beside them, on any
// thread, goes on.
TEST_F(WatchFake, ProgramsWaitingForTheEnvironmentLeaveTheWatcherRunning) {
  fake.api().load(pods(0, 1));
  ASSERT_TRUE(start().resolved);
  ASSERT_EQ(await(1).size(), 1u);

  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(process::begin_environment_import(
      [released](const process::Environment& e) {
        released.wait_for(std::chrono::seconds(20));
        return e;
      },
      nullptr, std::chrono::seconds(20)));
  // A run on every runtime thread, the watcher's too: a placement held on
  // each context sends the next one elsewhere.
  std::vector<std::unique_ptr<RuntimePlacement>> held;
  std::vector<boost::asio::io_context*> contexts;
  for (std::size_t i = 0; i < runtime_threads(); ++i) {
    contexts.push_back(&runtime());
    held.push_back(std::make_unique<RuntimePlacement>(contexts.back()->get_executor()));
  }
  std::vector<std::future<bool>> runs;
  for (auto* ctx : contexts)
    runs.push_back(boost::asio::co_spawn(
        *ctx,
        [](std::shared_ptr<TestApp> app) -> boost::asio::awaitable<bool> {
          CliInvocation cli{"kubectl", "--context", "fake", std::vector<std::string>{"version", "--client"}};
          try {
            co_await run_cli(*app->state, cli);
          } catch (const CommandFailure&) {
          }
          co_return true;
        }(app),
        boost::asio::use_future));

  fake.api().load(pods(1, 1));
  std::size_t seen = 0;
  for (int i = 0; i < 300 && (seen = messages().size()) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool still_importing = process::environment_import_pending();
  release.set_value();
  for (auto& r : runs) ASSERT_EQ(r.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(still_importing);
  EXPECT_EQ(seen, 2u) << "the change did not arrive while programs waited for the environment";
}

TEST_F(WatchFake, GoneAsAPlainAnswerListsAgainToo) {
  // The fake ends the open watch silently when it forgets its history; that
  // end is not the failure under test.
  Timings t = timings();
  t.watch_quick_end = Millis(0);
  set_timings(t);
  fake.api().load(pods(0, 2));
  ASSERT_TRUE(start().resolved);
  await(1);
  fake.api().set_gone_as_status(true);
  fake.api().compact_history();
  fake.api().load(pods(10, 1));
  auto m = await(3);
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(action(m[1]), "error");
  EXPECT_EQ(m[1].at("code"), 410);
  EXPECT_EQ(action(m[2]), "restarted");
}

TEST_F(WatchFake, ForbiddenEndsTheWatcherButServerErrorsDoNot) {
  fake.api().add_fault(fakes::Fault{"/api/v1/namespaces/default/pods", "GET", 403, "pods is forbidden"});
  ASSERT_TRUE(start().resolved);
  auto m = await(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(action(m[0]), "error");
  EXPECT_EQ(m[0].at("code"), 403);
  fake.api().clear_faults();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(list_requests(), 1);
}

TEST_F(WatchFake, RecoversAfterServerErrors) {
  fake.api().add_fault(fakes::Fault{"/api/v1/namespaces/default/pods", "GET", 500, "boom", {}, false, 3});
  keep_connected = true;
  ASSERT_TRUE(start().resolved);
  auto m = await(5);
  ASSERT_EQ(m.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m[static_cast<std::size_t>(i)].at("code"), 500);
  EXPECT_EQ(action(m[3]), "restarted");
  EXPECT_EQ(action(m[4]), "connected");
}

// Every watch ends at once: each is asked for again only after the back-off,
// never in a burst, and the UI hears of it once the quick ends repeat.
TEST_F(WatchFake, WatchesThatEndAtOnceAreReopenedAfterTheBackoff) {
  Timings t = timings();
  t.watch_backoff_initial = Millis(50);
  t.watch_backoff_max = Millis(50);
  set_timings(t);
  fake.api().set_watch_end_at_once(true);
  ASSERT_TRUE(start().resolved);
  auto first = await(2);
  // Counted after the first error came: requests only grow meanwhile.
  int before_error = watch_requests();
  auto m = await(4);
  ASSERT_GE(first.size(), 2u);
  EXPECT_GE(before_error, kube::kQuickEndsReported);
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(action(m[0]), "restarted");
  for (std::size_t i = 1; i < m.size(); ++i) {
    EXPECT_EQ(action(m[i]), "error");
    EXPECT_EQ(m[i].at("code"), 0);
    EXPECT_TRUE(m[i].at("message").as_string().ends_with("without an event")) << m[i].at("message");
  }
  // One request per error, the quiet ones before the first, and at most the
  // one after the latest (counted first: errors only grow meanwhile).
  int requests = watch_requests();
  auto errors = static_cast<int>(messages().size()) - 1;
  EXPECT_LE(requests, errors + kube::kQuickEndsReported);
  EXPECT_EQ(list_requests(), 1);
}

// Servers that end every watch at once with nothing to say: one right after a
// bookmark, one with 410 Gone (each answer a new list). The watcher asks
// again only after a back-off that keeps growing, so 10 s see fewer than 10
// watch requests (and lists). The back-off here runs five times as fast, and
// so the window is a fifth of 10 s; the requests are counted from the first
// watch on.
TEST_F(WatchFake, ServersEndingEveryWatchAtOnceAreAskedAgainEverLessOften) {
  constexpr int kScale = 5;
  Timings t = timings();
  t.watch_backoff_initial = Millis(500 / kScale);
  t.watch_backoff_max = Millis(60'000 / kScale);
  t.watch_backoff_reset_after = Millis(30'000 / kScale);
  set_timings(t);
  const Millis window(10'000 / kScale);
  struct Case {
    const char* what;
    std::function<void(fakes::ApiHandler&, bool)> hostile;
  };
  const Case cases[] = {
      {"every watch ends after its bookmark",
       [](fakes::ApiHandler& api, bool on) { api.set_watch_limit(on ? Millis(0) : Millis(300)); }},
      {"every watch answers 410 Gone",
       [](fakes::ApiHandler& api, bool on) {
         api.set_watch_error(on ? std::optional<fakes::ApiHandler::WatchError>({410, "too old resource version"})
                                : std::nullopt);
       }},
  };
  fake.api().load(pods(0, 1));
  auto count = [](const std::vector<fakes::JournalEntry>& journal, bool watches) {
    return std::count_if(journal.begin(), journal.end(), [&](const fakes::JournalEntry& e) {
      return e.path == "/api/v1/namespaces/default/pods" && (e.query.find("watch=") != std::string::npos) == watches;
    });
  };
  for (const auto& c : cases) {
    c.hostile(fake.api(), true);
    fake.api().clear_journal();
    ASSERT_TRUE(start().resolved) << c.what;
    ASSERT_TRUE(fake.api().wait_journal([&](auto& j) { return count(j, true) >= 1; }, std::chrono::seconds(30)))
        << c.what;
    bool flooded = fake.api().wait_journal([&](auto& j) { return count(j, true) >= 10 || count(j, false) >= 10; },
                                           window);
    auto journal = fake.api().journal();
    call(app, "abort_watcher", json::object{{"id", "w"}});
    c.hostile(fake.api(), false);
    EXPECT_FALSE(flooded) << c.what;
    EXPECT_LT(count(journal, true), 10) << c.what;
    EXPECT_LT(count(journal, false), 10) << c.what;
  }
}

TEST_F(WatchFake, StartRejectsUnknownContextsAndKinds) {
  auto r = call(app, "start_watcher",
                json::object{{"id", "x"}, {"context", "nope"}, {"apiVersion", "v1"}, {"kind", "Pod"},
                             {"namespace", ""}, {"uidMap", json::object{}}, {"fieldSelector", ""},
                             {"labelSelector", ""}, {"onEvent", "__CHANNEL__:1"}});
  EXPECT_FALSE(r.resolved);
  auto k = start("NoSuchKind", "example.com/v1");
  EXPECT_FALSE(k.resolved);
  EXPECT_EQ(k.value.at("code"), 404);
  EXPECT_TRUE(messages().empty());
}

TEST_F(WatchFake, AbortBeforeStartCancelsAtRegistration) {
  fake.api().load(pods(0, 2));
  call(app, "abort_watcher", json::object{{"id", "w"}});
  ASSERT_TRUE(start().resolved);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace tessaryn
