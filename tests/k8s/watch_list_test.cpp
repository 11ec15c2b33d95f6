#include "k8s/watch_list.hpp"

#include <gtest/gtest.h>

#include "base/cancellation.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"
#include "support/collect_channel.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using Collect = testing::CollectChannel;

json::value pod(std::string uid, std::string rv) {
  return json::object{{"metadata", {{"name", "p-" + uid}, {"uid", uid}, {"resourceVersion", rv}}}};
}

TEST(InitialList, EmptyUidMapGetsEverythingInOneRestart) {
  Collect ch;
  UidMap uids;
  close_initial_list(ch, {pod("a", "1"), pod("b", "2")}, uids);
  ASSERT_EQ(ch.texts.size(), 1u);
  EXPECT_EQ(ch.texts[0],
            R"({"action":"restarted","objects":[{"metadata":{"name":"p-a","uid":"a","resourceVersion":"1"}},{"metadata":{"name":"p-b","uid":"b","resourceVersion":"2"}}]})");
  EXPECT_EQ(uids, (UidMap{{"a", "1"}, {"b", "2"}}));
}

TEST(InitialList, ComparedWithWhatTheUiHolds) {
  Collect ch;
  UidMap uids{{"same", "1"}, {"changed", "1"}, {"gone", "9"}};
  close_initial_list(ch, {pod("same", "1"), pod("changed", "2"), pod("new", "1")}, uids);
  ASSERT_EQ(ch.texts.size(), 3u);
  EXPECT_EQ(ch.texts[0], R"({"action":"applied","object":{"metadata":{"name":"p-changed","uid":"changed","resourceVersion":"2"}}})");
  EXPECT_EQ(ch.texts[1], R"({"action":"deleted","namespace":null,"name":null,"uid":"gone"})");
  EXPECT_EQ(ch.texts[2], R"({"action":"restarted","objects":[{"metadata":{"name":"p-new","uid":"new","resourceVersion":"1"}}]})");
  EXPECT_EQ(uids, (UidMap{{"same", "1"}, {"changed", "2"}, {"new", "1"}}));

  Collect again;
  close_initial_list(again, {pod("same", "1"), pod("changed", "2"), pod("new", "1")}, uids);
  EXPECT_EQ(again.texts, (std::vector<std::string>{R"({"action":"restarted","objects":[]})"}));
}

TEST(WatchBackoffTest, DoublesToTheCapWithJitterAndStartsOver) {
  auto now = std::chrono::steady_clock::time_point{};
  WatchBackoff b(42, [&] { return now; });
  std::vector<std::int64_t> bases{500, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (auto base : bases) {
    auto d = b.next().count();
    EXPECT_GE(d, base);
    EXPECT_LT(d, 2 * base);
    now += std::chrono::seconds(1);
  }
  now += std::chrono::seconds(31);  // quiet for more than 30 s: the sequence starts over
  auto d = b.next().count();
  EXPECT_GE(d, 500);
  EXPECT_LT(d, 1000);
  b.next();
  b.reset();
  EXPECT_LT(b.next().count(), 1000);
}

TEST(AbortWatcher, CancelsOnlyTheCallingWindowsWatcher) {
  auto app = std::make_shared<testing::TestApp>();
  CancellationToken mine, other;
  {
    auto reg = app->state->resource_watchers.lock("x");
    register_watcher(*reg, "main", "w", mine);
    register_watcher(*reg, "main-2", "w", other);
  }
  EXPECT_TRUE(testing::call(app, "abort_watcher", json::object{{"id", "w"}}, "main").resolved);
  EXPECT_TRUE(mine.is_cancelled());
  EXPECT_FALSE(other.is_cancelled());
  EXPECT_TRUE(testing::call(app, "abort_watcher", json::object{{"id", "later"}}).resolved);
  EXPECT_TRUE(app->state->resource_watchers.lock("x")->pending_aborts["main"].count("later"));
}

}  // namespace
}  // namespace tessaryn
