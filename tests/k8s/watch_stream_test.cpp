#include "platform/kube/watch_stream.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/json_read.hpp"
#include "base/timings.hpp"
#include "platform/net/url.hpp"
#include "support/net_support.hpp"
#include "support/deep_json.hpp"
#include "support/peak_rss.hpp"
#include "support/watchdog.hpp"

namespace tessaryn::kube {
namespace {

namespace asio = boost::asio;
using namespace watch_item;

// A scripted API: list pages answer in order, each watch answers the next
// script of lines (or a failure); past the script every request fails.
struct Script {
  std::deque<Expected<json::value, FailurePtr>> pages;
  std::deque<Expected<std::vector<std::string>, FailurePtr>> watches;
  std::vector<std::string> queries;
  std::vector<std::chrono::steady_clock::time_point> watch_times;

  static std::string text(const Query& q) {
    std::string s;
    for (auto& [k, v] : q) s += (s.empty() ? "" : "&") + k + "=" + v;
    return s;
  }
  WatchTransport transport() {
    WatchTransport t;
    t.list = [this](Query q) -> asio::awaitable<Expected<PageReader, FailurePtr>> {
      queries.push_back("list " + text(q));
      if (pages.empty()) co_return unexpected(make_failure(FailureKind::Other, "no page scripted"));
      auto a = std::move(pages.front());
      pages.pop_front();
      if (!a) co_return unexpected(a.error());
      // The whole page in one piece.
      co_return PageReader([v = std::move(*a)](ListPage& p) -> asio::awaitable<Expected<bool, FailurePtr>> {
        for (auto& i : v.at("items").as_array()) p.items.push_back(i);
        const auto& meta = v.at("metadata").as_object();
        if (auto* rv = meta.if_contains("resourceVersion")) p.resource_version = std::string(rv->as_string());
        if (auto* c = meta.if_contains("continue")) p.continue_token = c->as_string();
        co_return false;
      });
    };
    t.watch = [this](Query q) -> asio::awaitable<Expected<LineReader, FailurePtr>> {
      queries.push_back("watch " + text(q));
      watch_times.push_back(std::chrono::steady_clock::now());
      if (watches.empty()) co_return unexpected(make_failure(FailureKind::Other, "no watch scripted"));
      auto a = std::move(watches.front());
      watches.pop_front();
      if (!a) co_return unexpected(a.error());
      auto lines = std::make_shared<std::deque<std::string>>(a->begin(), a->end());
      co_return LineReader([lines]() -> asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> {
        if (lines->empty()) co_return std::optional<std::string>{};
        auto l = lines->front();
        lines->pop_front();
        if (l == "!broken") co_return unexpected(make_failure(FailureKind::Transport, "connection reset"));
        co_return std::optional<std::string>{l};
      });
    };
    return t;
  }
};

json::value page(std::vector<std::string> names, std::string rv, std::string cont = {}) {
  json::array items;
  for (auto& n : names) items.push_back(json::object{{"metadata", {{"name", n}, {"resourceVersion", rv}}}});
  json::object meta{{"resourceVersion", rv}};
  if (!cont.empty()) meta["continue"] = cont;
  return json::object{{"metadata", meta}, {"items", items}};
}

std::string event(std::string type, std::string name, std::string rv) {
  json::object meta{{"resourceVersion", rv}};
  if (!name.empty()) meta["name"] = name;
  return write_json(json::object{{"type", type}, {"object", {{"kind", "Pod"}, {"metadata", meta}}}});
}

std::string describe(const WatchItem& item) {
  auto name = [](const json::value& o) { return std::string(o.at("metadata").at("name").as_string()); };
  if (std::holds_alternative<Init>(item)) return "init";
  if (auto* a = std::get_if<InitApply>(&item)) return "item " + name(a->object);
  if (std::holds_alternative<InitDone>(item)) return "done";
  if (auto* a = std::get_if<Apply>(&item)) return "apply " + name(a->object);
  if (auto* d = std::get_if<Delete>(&item)) return "delete " + name(d->object);
  auto& e = std::get<Error>(item);
  std::uint16_t code = e.failure ? e.failure->status_code : e.code;
  return "error " + std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(code);
}

class WatchStreamTest : public ::testing::Test {
 protected:
  Timings saved = timings();
  void SetUp() override {
    Timings t = saved;
    t.watch_backoff_initial = Millis(1);
    t.watch_backoff_max = Millis(4);
    set_timings(t);
  }
  void TearDown() override { set_timings(saved); }

  std::vector<std::string> take(Script& s, int n) {
    asio::io_context io;
    std::vector<std::string> out;
    WatchStream stream(s.transport(), WatchParams{"app=x", ""}, WatchBackoff(7));
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < n; ++i) out.push_back(describe(co_await stream.next()));
    }, asio::detached);
    io.run();
    return out;
  }
};

TEST_F(WatchStreamTest, PagesThenWatchesAndResumesFromBookmarks) {
  Script s;
  s.pages.push_back(page({"a", "b"}, "10", "c1"));
  s.pages.push_back(page({"c"}, "10"));
  s.watches.push_back(std::vector<std::string>{event("ADDED", "d", "11"), event("BOOKMARK", "", "15"), ""});
  s.watches.push_back(std::vector<std::string>{event("MODIFIED", "d", "16"), event("DELETED", "a", "17")});
  s.watches.push_back(std::vector<std::string>{});
  auto items = take(s, 8);
  EXPECT_EQ(items, (std::vector<std::string>{"init", "item a", "item b", "item c", "done", "apply d", "apply d",
                                             "delete a"}));
  ASSERT_GE(s.queries.size(), 4u);
  EXPECT_EQ(s.queries[0], "list labelSelector=app=x&fieldSelector=&limit=2000&resourceVersion=0&resourceVersionMatch=NotOlderThan");
  EXPECT_EQ(s.queries[1], "list labelSelector=app=x&fieldSelector=&limit=2000&continue=c1");
  EXPECT_EQ(s.queries[2], "watch labelSelector=app=x&fieldSelector=&watch=true&allowWatchBookmarks=true&timeoutSeconds=290&resourceVersion=10");
  // The server ended the first watch: the next one starts from the bookmark, with no new list.
  EXPECT_EQ(s.queries[3], "watch labelSelector=app=x&fieldSelector=&watch=true&allowWatchBookmarks=true&timeoutSeconds=290&resourceVersion=15");
}

TEST_F(WatchStreamTest, GoneInEitherShapeListsAgain) {
  Script s;
  s.pages.push_back(page({"a"}, "10"));
  s.watches.push_back(std::vector<std::string>{
      R"x({"type":"ERROR","object":{"kind":"Status","code":410,"reason":"Expired","message":"too old resource version: 10 (20)"}})x"});
  s.pages.push_back(page({"b"}, "30"));
  s.watches.push_back(unexpected(make_api_failure(410, "too old resource version", "Gone")));
  s.pages.push_back(page({}, "40"));
  s.watches.push_back(std::vector<std::string>{});
  auto items = take(s, 10);
  EXPECT_EQ(items, (std::vector<std::string>{"init", "item a", "done", "error 2 410", "init", "item b", "done",
                                             "error 1 410", "init", "done"}));
  EXPECT_EQ(s.queries.size(), 5u);  // three lists, two watches
  EXPECT_TRUE(s.pages.empty());
}

TEST_F(WatchStreamTest, FailuresAreReportedAndRetried) {
  Script s;
  s.pages.push_back(unexpected(make_api_failure(500, "boom", "InternalError")));
  s.pages.push_back(json::value(json::object{{"metadata", json::object{}}, {"items", json::array{}}}));  // no resourceVersion
  s.pages.push_back(page({}, "5"));
  s.watches.push_back(unexpected(make_api_failure(403, "forbidden", "Forbidden")));
  s.watches.push_back(std::vector<std::string>{"!broken"});
  s.watches.push_back(std::vector<std::string>{event("ADDED", "x", ""), "not json", event("ADDED", "lost", "6")});
  s.watches.push_back(std::vector<std::string>{event("ADDED", "y", "7")});
  auto items = take(s, 10);
  EXPECT_EQ(items, (std::vector<std::string>{"init", "error 0 500", "error 4 0", "init", "done", "error 1 403",
                                             "error 3 0", "error 4 0", "error 3 0", "apply y"}));
}

// A watch that the server closes soon after it opened without an object
// event is opened again after the back-off, also when it sent a bookmark; the
// bookmark still moves the version the next watch starts from. Such ends are
// yielded as errors only from the kQuickEndsReported-th in a row on, and the
// delays between them keep growing.
TEST_F(WatchStreamTest, WatchesEndingAtOnceWaitOutTheBackoffAndAreReportedWhenTheyRepeat) {
  static_assert(kQuickEndsReported == 3);
  Timings t = timings();
  t.watch_backoff_initial = Millis(10);
  t.watch_backoff_max = Millis(1'000);
  set_timings(t);
  Script s;
  s.pages.push_back(page({"a"}, "10"));
  s.watches.push_back(std::vector<std::string>{});
  s.watches.push_back(std::vector<std::string>{event("BOOKMARK", "", "12")});
  s.watches.push_back(std::vector<std::string>{});
  s.watches.push_back(std::vector<std::string>{});
  s.watches.push_back(std::vector<std::string>{event("ADDED", "x", "13")});
  // The object event starts the count over: two more quick ends stay quiet.
  s.watches.push_back(std::vector<std::string>{});
  s.watches.push_back(std::vector<std::string>{});
  s.watches.push_back(std::vector<std::string>{event("ADDED", "y", "14")});
  auto items = take(s, 7);
  EXPECT_EQ(items, (std::vector<std::string>{"init", "item a", "done", "error 3 0", "error 3 0", "apply x", "apply y"}));
  ASSERT_EQ(s.queries.size(), 9u);  // the list and eight watches
  for (auto [i, rv] : {std::pair{1, "10"}, {2, "10"}, {3, "12"}, {6, "13"}, {8, "13"}})
    EXPECT_TRUE(s.queries[static_cast<std::size_t>(i)].ends_with(std::string("resourceVersion=") + rv)) << s.queries[i];
  // Each delay is at least its base, which doubles from one quick end to the next.
  auto gap = [&](std::size_t i) { return std::chrono::duration_cast<Millis>(s.watch_times[i] - s.watch_times[i - 1]); };
  EXPECT_GE(gap(1), Millis(10));
  EXPECT_GE(gap(2), Millis(20));
  EXPECT_GE(gap(3), Millis(40));

  // Past the quick-end limit an empty watch is an ordinary server time-out.
  t.watch_quick_end = Millis(0);
  set_timings(t);
  Script quiet;
  quiet.pages.push_back(page({}, "10"));
  quiet.watches.push_back(std::vector<std::string>{});
  quiet.watches.push_back(std::vector<std::string>{event("ADDED", "x", "11")});
  EXPECT_EQ(take(quiet, 3), (std::vector<std::string>{"init", "done", "apply x"}));
}

// A watch whose server sends the response head and then nothing is resumed
// from the last resourceVersion once the idle limit passed, without a new list.
TEST(WatchStreamIdle, AStalledWatchIsResumedWithoutARelist) {
  auto t = timings();
  t.watch_idle_limit = Millis(50);
  t.watch_quick_end = Millis(0);  // a stall is no quick end
  set_timings(t);
  std::vector<std::string> targets;
  std::mutex mutex;
  tessaryn::testing::ScriptedServer server([&](const std::string& head) -> std::string {
    std::string target = head.substr(4, head.find(' ', 4) - 4);
    std::lock_guard lock(mutex);
    targets.push_back(target);
    if (target.find("watch=true") == std::string::npos)
      return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 47\r\n\r\n"
             "{\"metadata\":{\"resourceVersion\":\"7\"},\"items\":[]}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  });
  asio::io_context io;
  ClientConfig config;
  config.url = *net::parse_url("http://127.0.0.1:" + std::to_string(server.port()));
  std::size_t watches = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto client = co_await ApiClient::build(io.get_executor(), config);
        EXPECT_TRUE(client);
        if (!client) co_return;
        WatchStream stream(client_transport(*client, "/api/v1/pods"), {}, WatchBackoff(1));
        for (int i = 0; i < 3; ++i) {
          auto item = co_await stream.next();  // Init, InitDone, then nothing but resumed watches
          if (i < 2) continue;
          ADD_FAILURE() << "an item from a silent watch: " << item.index();
        }
      },
      asio::detached);
  // Three stalls pass in about 150 ms; the loop stops once the third watch was sent.
  while (io.run_one_for(std::chrono::seconds(10))) {
    std::lock_guard lock(mutex);
    watches = std::count_if(targets.begin(), targets.end(), [](auto& s) { return s.find("watch=true") != s.npos; });
    if (watches >= 3) break;
  }
  set_timings(Timings{});
  std::lock_guard lock(mutex);
  ASSERT_GE(watches, 3u);
  EXPECT_EQ(std::count_if(targets.begin(), targets.end(), [](auto& s) { return s.find("watch=true") == s.npos; }), 1);
  for (auto& target : targets)
    if (target.find("watch=true") != target.npos) EXPECT_NE(target.find("resourceVersion=7"), target.npos) << target;
}

// The initial list is read item by item, no faster than the items are
// taken: 64 MiB of objects pass while the client grows by a few MiB. (The
// answer is cut before its end, so it fails as JSON once all of it was read.)
TEST(WatchStreamList, TheListIsReadAsItsItemsAreTaken) {
  tessaryn::testing::Watchdog dog("a long initial list", std::chrono::seconds(60));
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string object = R"({"metadata":{"name":"x","uid":"u","resourceVersion":"1"},"data":{"k":")" +
                             std::string(64 * 1024, 'x') + "\"}},";
  tessaryn::testing::ScriptedServer server(
      [](const std::string&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"metadata\":{\"resourceVersion\":\"1\"},\"items\":[");
      },
      false, [&](const std::string&) { return tessaryn::testing::ScriptedServer::Flood{object, 64 * kMiB}; });
  asio::io_context io;
  ClientConfig config;
  config.url = *net::parse_url("http://127.0.0.1:" + std::to_string(server.port()));
  std::size_t items = 0;
  std::string last;
  tessaryn::testing::PeakRss rss("a long initial list");
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto client = co_await ApiClient::build(io.get_executor(), config);
        if (!client) co_return;
        WatchStream stream(client_transport(*client, "/api/v1/pods"), {}, WatchBackoff(1));
        for (;;) {
          auto item = co_await stream.next();
          if (std::holds_alternative<InitApply>(item)) ++items;
          else if (!std::holds_alternative<Init>(item)) {
            last = describe(item);
            co_return;
          }
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(last, "error 0 0");  // the list failed: kind InitialList, no status
  EXPECT_GT(items, 900u);
  EXPECT_LT(rss.growth_kib(), 16u * 1024);
}

TEST_F(WatchStreamTest, AnEventAsDeepAsTheReaderAllowsIsApplied) {
  // Custom resources nest deeper than JSON readers commonly allow; the line
  // here is 10,000 levels deep in all (the event, its object and its spec field).
  std::string spec = testing::nested_json(json_max_depth - 2);
  Script s;
  s.pages.push_back(page({}, "10"));
  s.watches.push_back(std::vector<std::string>{
      R"({"type":"ADDED","object":{"metadata":{"name":"deep","resourceVersion":"11"},"spec":)" + spec + "}}"});
  s.watches.push_back(std::vector<std::string>{});
  auto items = take(s, 3);
  EXPECT_EQ(items, (std::vector<std::string>{"init", "done", "apply deep"}));
}

}  // namespace
}  // namespace tessaryn::kube
