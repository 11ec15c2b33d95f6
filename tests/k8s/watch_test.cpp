#include "k8s/watch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <mutex>

#include "base/timings.hpp"
#include "command/text_channel.hpp"
#include "support/captured_log.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;
using namespace kube::watch_item;

class Recorder : public Channel {
 public:
  std::uint64_t id() const override { return 1; }
  bool send(json::value m) override {
    std::lock_guard lk(mutex);
    texts.push_back(write_json(m));
    return true;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (auto& t : texts) out.push_back(std::string(json::parse(t).at("action").as_string()));
    return out;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

// A channel that takes every message and keeps none.
struct Discard : Channel, TextChannel {
  std::uint64_t id() const override { return 1; }
  bool send(json::value) override { return true; }
  bool send_text(std::string) override { return true; }
};

json::value watched_pod(std::string uid, std::string rv, bool typed = false) {
  json::object o{{"metadata", {{"name", "p-" + uid}, {"uid", uid}, {"resourceVersion", rv}}}};
  if (typed) {
    o["apiVersion"] = "v1";
    o["kind"] = "Pod";
  }
  return o;
}

// Items handed out one per call, each after an optional gap; then nothing more.
struct Feed {
  struct Step {
    kube::WatchItem item;
    Millis gap{0};
  };
  std::deque<Step> steps;
  int taken = 0;
  // Calls of next() that throw before the steps are handed out.
  int failures = 0;
  std::function<asio::awaitable<kube::WatchItem>()> next() {
    return [this]() -> asio::awaitable<kube::WatchItem> {
      asio::steady_timer t(co_await asio::this_coro::executor);
      if (failures > 0) {
        --failures;
        throw std::runtime_error("the facility broke");
      }
      if (steps.empty()) {
        t.expires_at(asio::steady_timer::time_point::max());
        co_await t.async_wait(asio::use_awaitable);
      }
      auto s = std::move(steps.front());
      steps.pop_front();
      t.expires_after(s.gap);
      co_await t.async_wait(asio::use_awaitable);
      ++taken;
      co_return std::move(s.item);
    };
  }
};

Error status(std::uint16_t code, std::string message = "m") { return Error{ErrorKind::InStreamStatus, nullptr, code, message}; }

class Watching : public ::testing::Test {
 protected:
  Timings saved = timings();
  void SetUp() override {
    Timings t = saved;
    t.watch_recovery = Millis(150);
    t.watch_end_pause = Millis(5);
    set_timings(t);
  }
  void TearDown() override { set_timings(saved); }

  // When set, run() goes on past its span (for at most 10 s) until the
  // channel holds this many messages or the watcher ended: a slow machine may
  // need longer than the span for a quiet spell to end in "connected".
  std::size_t wait_for_messages = 0;
  std::size_t sent(Recorder& ch) {
    std::lock_guard lk(ch.mutex);
    return ch.texts.size();
  }

  // Runs the watcher for a while; true when it ended by itself.
  bool run(Feed& feed, Recorder& ch, UidMap uids = {}, Millis span = Millis(400),
           std::function<asio::awaitable<void>()> exec_wait = nullptr, CancellationToken token = {}) {
    asio::io_context io;
    Watcher w;
    w.id = "w1";
    w.channel = std::shared_ptr<Channel>(&ch, [](Channel*) {});
    w.uid_map = std::move(uids);
    w.served_api_version = "v1";
    w.served_kind = "Pod";
    w.token = token;
    w.next_item = feed.next();
    w.exec_retry_wait = std::move(exec_wait);
    bool ended = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await run_watcher(std::move(w));
      ended = true;
    }, asio::detached);
    io.run_for(span);
    for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !ended && sent(ch) < wait_for_messages && std::chrono::steady_clock::now() < limit;)
      io.run_for(Millis(10));
    bool by_itself = ended;
    token.cancel();
    io.run_for(Millis(100));
    EXPECT_TRUE(ended);
    return by_itself;
  }
};

TEST_F(Watching, InitialListThenChanges) {
  Feed feed;
  json::value listed = watched_pod("a", "1");
  listed.as_object()["metadata"].as_object()["managedFields"] = json::array{1};
  feed.steps = {{Init{}}, {InitApply{listed}}, {InitApply{watched_pod("b", "1")}}, {InitDone{}},
                {Apply{watched_pod("a", "2", true)}}, {Delete{watched_pod("b", "3", true)}}};
  Recorder ch;
  EXPECT_FALSE(run(feed, ch));
  ASSERT_EQ(ch.texts.size(), 3u);
  // List items get the served type and lose managedFields; watch items keep their own.
  EXPECT_EQ(ch.texts[0],
            R"({"action":"restarted","objects":[{"metadata":{"name":"p-a","uid":"a","resourceVersion":"1"},"apiVersion":"v1","kind":"Pod"},{"metadata":{"name":"p-b","uid":"b","resourceVersion":"1"},"apiVersion":"v1","kind":"Pod"}]})");
  EXPECT_EQ(ch.texts[1], R"({"action":"applied","object":{"metadata":{"name":"p-a","uid":"a","resourceVersion":"2"},"apiVersion":"v1","kind":"Pod"}})");
  EXPECT_EQ(json::parse(ch.texts[2]).at("action"), "deleted");
}

TEST_F(Watching, ListComparedWithTheUidMap) {
  Feed feed;
  feed.steps = {{Init{}}, {InitApply{watched_pod("a", "1")}}, {InitDone{}}};
  Recorder ch;
  run(feed, ch, UidMap{{"a", "1"}, {"gone", "4"}});
  EXPECT_EQ(ch.texts, (std::vector<std::string>{R"({"action":"deleted","namespace":null,"name":null,"uid":"gone"})",
                                                R"({"action":"restarted","objects":[]})"}));
}

TEST_F(Watching, WhichCodesEndTheWatcher) {
  struct Case {
    std::uint16_t code;
    bool ends;
  };
  for (auto c : {Case{401, true}, Case{403, true}, Case{404, true}, Case{402, false}, Case{500, false}}) {
    Feed feed;
    feed.steps = {{status(c.code, "denied")}, {Apply{watched_pod("a", "1", true)}}};
    Recorder ch;
    wait_for_messages = c.ends ? 2 : 3;
    EXPECT_EQ(run(feed, ch), c.ends) << c.code;
    ASSERT_FALSE(ch.texts.empty());
    EXPECT_EQ(ch.texts[0], R"({"action":"error","code":)" + std::to_string(c.code) + R"(,"message":"denied"})");
    std::vector<std::string> expected{"error"};
    if (!c.ends) expected = {"error", "applied", "connected"};
    EXPECT_EQ(ch.actions(), expected) << c.code;
  }
}

TEST_F(Watching, ErrorCodesFromFailuresAndMissingVersions) {
  Feed feed;
  feed.steps = {{Error{ErrorKind::InitialList, make_api_failure(500, "boom", "InternalError")}},
                {Error{ErrorKind::NoResourceVersion}}};
  Recorder ch;
  wait_for_messages = 2;
  run(feed, ch);
  ASSERT_GE(ch.texts.size(), 2u);  // "connected" follows after a quiet spell
  EXPECT_EQ(ch.texts[0], R"({"action":"error","code":500,"message":"boom: InternalError"})");
  EXPECT_EQ(ch.texts[1], R"({"action":"error","code":0,"message":""})");
}

TEST_F(Watching, ConnectedOnlyAfterAQuietSpell) {
  Feed feed;
  // Items closer together than the recovery time keep "connected" back; the quiet after them lets it through once.
  feed.steps = {{status(500)}, {Apply{watched_pod("a", "1", true)}, Millis(20)}, {Apply{watched_pod("a", "2", true)}, Millis(20)},
                {Apply{watched_pod("a", "3", true)}, Millis(20)}};
  Recorder ch;
  wait_for_messages = 5;
  run(feed, ch, {}, Millis(400));
  EXPECT_EQ(ch.actions(), (std::vector<std::string>{"error", "applied", "applied", "applied", "connected"}));
}

TEST_F(Watching, CredentialWaitHoldsTheStream) {
  Feed feed;
  feed.steps = {{status(9002)}, {Apply{watched_pod("a", "1", true)}}};
  Recorder ch;
  int waits = 0;
  auto wait = [&]() -> asio::awaitable<void> {
    ++waits;
    asio::steady_timer t(co_await asio::this_coro::executor, Millis(50));
    co_await t.async_wait(asio::use_awaitable);
    EXPECT_EQ(feed.taken, 1);  // nothing read meanwhile
  };
  wait_for_messages = 3;
  EXPECT_FALSE(run(feed, ch, {}, Millis(400), wait));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(ch.actions(), (std::vector<std::string>{"error", "applied", "connected"}));
}

TEST_F(Watching, AFailingFacilityIsReadAgainAfterThePause) {
  Feed feed;
  feed.failures = 2;
  feed.steps = {{Apply{watched_pod("a", "1", true)}}};
  Recorder ch;
  wait_for_messages = 1;
  EXPECT_FALSE(run(feed, ch));
  EXPECT_EQ(ch.actions(), (std::vector<std::string>{"applied"}));
}

// Items that are ready at once are handled without a trip through the
// executor each: no wait is started per item, also while "connected" is due.
TEST_F(Watching, ReadyItemsRunNoHandlerEach) {
  constexpr int kItems = 2'000;
  // "connected" stays due for the whole run, however slow the machine: the
  // count is of handlers per item, not of the recovery timer's rounds.
  Timings t = timings();
  t.watch_recovery = std::chrono::minutes(10);
  set_timings(t);
  int given = 0;
  asio::io_context io;
  asio::steady_timer never(io, asio::steady_timer::time_point::max());
  Recorder ch;
  CancellationToken token;
  Watcher w;
  w.id = "w1";
  w.channel = std::shared_ptr<Channel>(&ch, [](Channel*) {});
  w.token = token;
  w.next_item = [&]() -> asio::awaitable<kube::WatchItem> {
    if (given == kItems + 1) co_await never.async_wait(asio::use_awaitable);
    if (given++ == 0) co_return status(500);
    co_return Apply{watched_pod("a", std::to_string(given), true)};
  };
  bool ended = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await run_watcher(std::move(w));
    ended = true;
  }, asio::detached);
  auto started = std::chrono::steady_clock::now();
  std::size_t handlers = io.poll();
  // The watcher lets other tasks run after each slice of work: a slow machine
  // (or a sanitizer's) takes more slices, each one more handler, and still far
  // fewer than one per item.
  auto slices = static_cast<std::size_t>((std::chrono::steady_clock::now() - started) / kWatcherSlice) + 1;
  EXPECT_EQ(given, kItems + 1);
  EXPECT_EQ(ch.texts.size(), static_cast<std::size_t>(kItems + 1));
  EXPECT_LT(handlers, 20u + (kWatcherYieldTurns + 1) * slices) << slices << " slices";
  token.cancel();
  io.run_for(Millis(100));
  EXPECT_TRUE(ended);
}

// A watcher on io through a run of `items` ready items; beside(given) is
// called on the watcher's thread as it takes each, spawned() once it is
// started. What it took in all.
int run_ready_items(asio::io_context& io, int items, const std::function<void(int)>& beside,
                    const std::function<void()>& spawned = [] {}) {
  asio::steady_timer never(io, asio::steady_timer::time_point::max());
  CancellationToken token;
  int given = 0;
  Watcher w;
  w.id = "w1";
  w.channel = std::make_shared<Discard>();
  w.token = token;
  w.next_item = [&]() -> asio::awaitable<kube::WatchItem> {
    if (given == items) co_await never.async_wait(asio::use_awaitable);
    beside(++given);
    co_return Apply{watched_pod("a", std::to_string(given), true)};
  };
  asio::co_spawn(io, run_watcher(std::move(w)), asio::detached);
  spawned();
  for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       given < items && std::chrono::steady_clock::now() < limit;)
    io.run_for(Millis(10));
  token.cancel();
  io.run_for(Millis(100));
  return given;
}

// A long run of ready items does not hold up the other tasks of the
// watcher's thread: one posted beside it runs before the run is over.
TEST_F(Watching, ALongRunOfReadyItemsLetsOtherTasksRun) {
  constexpr int kItems = 200'000;
  asio::io_context io;
  int given = 0, given_when_other_ran = -1;
  EXPECT_EQ(run_ready_items(
                io, kItems, [&](int n) { given = n; },
                [&] { asio::post(io, [&] { given_when_other_ran = given; }); }),
            kItems);
  EXPECT_GE(given_when_other_ran, 0);
  EXPECT_LT(given_when_other_ran, kItems);
}

// An operation beside a long run of ready items that takes several steps,
// each a turn of the thread (as a read through TLS does), is not held up a
// slice per step: all its steps run while the watcher steps aside once.
TEST_F(Watching, AnOperationOfSeveralStepsBesideALongRunFinishesInOneStepAside) {
  constexpr int kItems = 200'000, kSteps = 4;
  asio::io_context io;
  int given = 0;
  std::vector<int> given_at_step;
  std::function<void()> step = [&] {
    given_at_step.push_back(given);
    if (given_at_step.size() < kSteps) asio::post(io, step);
  };
  EXPECT_EQ(run_ready_items(io, kItems,
                            [&](int n) {
                              // The operation starts in the middle of the run.
                              if ((given = n) == 1000) asio::post(io, step);
                            }),
            kItems);
  ASSERT_EQ(given_at_step.size(), static_cast<std::size_t>(kSteps));
  EXPECT_LT(given_at_step.front(), kItems);
  EXPECT_EQ(given_at_step.back(), given_at_step.front());
}

// A server that fails every watch with a 10 MB message: the watcher's log
// holds the record once, cut, and then how often it repeated.
TEST_F(Watching, ARepeatedHugeErrorLeavesLittleLog) {
  testing::CapturedLog log;
  // Twice the bound checked below: even two records of it in full would pass it.
  const std::string huge(2 << 20, 'e');
  auto ch = std::make_shared<Discard>();
  asio::io_context io;
  asio::steady_timer never(io, asio::steady_timer::time_point::max());
  CancellationToken token;
  int given = 0;
  Watcher w;
  w.id = "w1";
  w.channel = ch;
  w.token = token;
  w.next_item = [&]() -> asio::awaitable<kube::WatchItem> {
    if (given == 100) co_await never.async_wait(asio::use_awaitable);
    ++given;
    co_return status(500, huge);
  };
  bool ended = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await run_watcher(std::move(w));
    ended = true;
  }, asio::detached);
  for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
       given < 100 && std::chrono::steady_clock::now() < limit;)
    io.run_for(Millis(10));
  token.cancel();
  io.run_for(Millis(100));
  ASSERT_TRUE(ended);
  EXPECT_EQ(given, 100);
  EXPECT_LT(log.bytes(), 1u << 20);
  EXPECT_EQ(log.count("watcher 'w1' emitted error '500'"), 2u);
  EXPECT_EQ(log.count("(repeated 99 more times in "), 1u);
}

TEST_F(Watching, CancelledEndsAtOnce) {
  Feed feed;
  feed.steps = {{Apply{watched_pod("a", "1", true)}, Millis(10'000)}};
  Recorder ch;
  CancellationToken token;
  token.cancel();
  // The feed would answer after 10 s; the run ends as soon as the watcher does.
  EXPECT_TRUE(run(feed, ch, {}, Millis(5'000), nullptr, token));
  EXPECT_TRUE(ch.texts.empty());
}

}  // namespace
}  // namespace tessaryn
