/*
 * Checks the end of the initial list, the delays between retries and the aborting of watchers. An
 * InitialList takes objects through add, which compares them with the UidMap, may be joined in
 * steps by join_some, and is sent by close, which also reports uids that the list lacked. The
 * back-off test drives its own clock, and the abort test works on the app's shared registry.
 */
#include "k8s/watch_list.hpp"

#include <gtest/gtest.h>

#include "base/cancellation.hpp"
#include "command/text_channel.hpp"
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
  // Against the map, "same" is skipped, "changed" goes out as applied, "gone" as deleted, and only
  // "new" lands in the closing restart.
  close_initial_list(ch, {pod("same", "1"), pod("changed", "2"), pod("new", "1")}, uids);
  ASSERT_EQ(ch.texts.size(), 3u);
  EXPECT_EQ(ch.texts[0], R"({"action":"applied","object":{"metadata":{"name":"p-changed","uid":"changed","resourceVersion":"2"}}})");
  // Name and namespace are null because the map knows just the uid and version of an object that
  // is no longer listed.
  EXPECT_EQ(ch.texts[1], R"({"action":"deleted","namespace":null,"name":null,"uid":"gone"})");
  EXPECT_EQ(ch.texts[2], R"({"action":"restarted","objects":[{"metadata":{"name":"p-new","uid":"new","resourceVersion":"1"}}]})");
  EXPECT_EQ(uids, (UidMap{{"same", "1"}, {"changed", "2"}, {"new", "1"}}));

  Collect again;
  // With the map now up to date nothing differs, yet the restart is still sent, empty.
  close_initial_list(again, {pod("same", "1"), pod("changed", "2"), pod("new", "1")}, uids);
  EXPECT_EQ(again.texts, (std::vector<std::string>{R"({"action":"restarted","objects":[]})"}));
}

// A channel that frames long messages as <...> and keeps what it is handed.
struct FramingChannel : Collect, TextChannel {
  std::optional<TextFrame> frame(std::size_t) const override { return TextFrame{"<", ">", 1}; }
  bool send_text(std::string t) override {
    texts.push_back(std::move(t));
    return true;
  }
  bool send_framed(std::string t) override {
    framed.push_back(std::move(t));
    return true;
  }
  // Kept apart from texts, so a test can tell which way a message was sent.
  std::vector<std::string> framed;
};

// A list longer than a piece is joined a piece per step, into the frame of
// the channel that gives one; the message is the one it would be whole.
TEST(InitialList, ALongListIsJoinedPieceByPieceIntoTheChannelsFrame) {
  const std::string padding(1000, 'p');
  const std::size_t count = 3 * InitialList::kPiece / padding.size();
  std::string expected = R"({"action":"restarted","objects":[)";
  InitialList list;
  UidMap uids{{"gone", "1"}};
  for (std::size_t i = 0; i < count; ++i) {
    auto o = pod(std::to_string(i), "1");
    o.as_object()["padding"] = padding;
    // The expected text must be taken before the object is moved into the list.
    expected += (i ? "," : "") + write_json(o);
    list.add(std::move(o), uids);
  }
  expected += "]}";
  FramingChannel ch;
  // Starts at 1 because the call that returns true ends the loop uncounted: false, false, true
  // makes 3 steps.
  int steps = 1;
  while (!list.join_some(ch)) ++steps;
  EXPECT_GE(steps, 3);
  // Asking again after the join is finished stays true and, as the framed text below shows, adds
  // nothing.
  EXPECT_TRUE(list.join_some(ch));
  list.close(ch, uids);
  EXPECT_EQ(ch.texts, (std::vector<std::string>{R"({"action":"deleted","namespace":null,"name":null,"uid":"gone"})"}));
  ASSERT_EQ(ch.framed.size(), 1u);
  EXPECT_EQ(ch.framed[0], "<" + expected + ">");
  // Spare capacity means a little more can be appended without copying the long text.
  EXPECT_GT(ch.framed[0].capacity(), ch.framed[0].size());
  EXPECT_EQ(uids.size(), count);

  // Without a frame the same text goes as it is, and the list starts afresh.
  Collect plain;
  for (std::size_t i = 0; i < count; ++i) {
    auto o = pod(std::to_string(i), "1");
    o.as_object()["padding"] = padding;
    // The empty map makes each object count as new, although uids already holds them all from the
    // first half. close gets uids itself and finds nothing to delete.
    list.add(std::move(o), {});
  }
  list.close(plain, uids);
  EXPECT_EQ(plain.texts, std::vector<std::string>{expected});
}

TEST(WatchBackoffTest, DoublesToTheCapWithJitterAndStartsOver) {
  auto now = std::chrono::steady_clock::time_point{};
  // The clock reads the local variable, so the test moves time by hand and never sleeps.
  WatchBackoff b(42, [&] { return now; });
  std::vector<std::int64_t> bases{500, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (auto base : bases) {
    auto d = b.next().count();
    EXPECT_GE(d, base);
    // Jitter adds less than one base: the first delay lies in 500 to 999 ms. After 32000 the
    // doubled 64000 is capped at 60000.
    EXPECT_LT(d, 2 * base);
    now += std::chrono::seconds(1);
  }
  now += std::chrono::seconds(31);  // quiet for more than 30 s: the sequence starts over
  auto d = b.next().count();
  EXPECT_GE(d, 500);
  EXPECT_LT(d, 1000);
  // Moves the base on to 1000, so without the reset the next delay would be at least 2000.
  b.next();
  b.reset();
  EXPECT_LT(b.next().count(), 1000);
}

TEST(AbortWatcher, CancelsOnlyTheCallingWindowsWatcher) {
  auto app = std::make_shared<testing::TestApp>();
  CancellationToken mine, other;
  {
    // The inner block releases the registry before abort_watcher needs it. Both windows use the id
    // "w", so only the window label tells the two watchers apart.
    auto reg = app->state->resource_watchers.lock("x");
    register_watcher(*reg, "main", "w", mine);
    register_watcher(*reg, "main-2", "w", other);
  }
  EXPECT_TRUE(testing::call(app, "abort_watcher", json::object{{"id", "w"}}, "main").resolved);
  EXPECT_TRUE(mine.is_cancelled());
  EXPECT_FALSE(other.is_cancelled());
  // No watcher has this id yet: the call still resolves, and the id is kept under its window for a
  // start that comes later.
  EXPECT_TRUE(testing::call(app, "abort_watcher", json::object{{"id", "later"}}).resolved);
  EXPECT_TRUE(app->state->resource_watchers.lock("x")->pending_aborts["main"].count("later"));
}

}  // namespace
}  // namespace tessaryn
