/*
 * Checks the JSON text of the messages about watched objects and when one is sent. The UidMap
 * records, per uid, the resourceVersion the UI holds; send_applied and send_deleted consult and
 * update it, so what a call puts on the channel depends on the calls before it.
 */
#include "k8s/watch_events.hpp"

#include <gtest/gtest.h>

#include "support/collect_channel.hpp"

namespace tessaryn {
namespace {

using Collect = testing::CollectChannel;

json::value object(std::string uid, std::string rv, std::optional<std::string> ns = "ns") {
  // managedFields is set here but absent from the expected text below, which shows that it is
  // dropped before sending.
  json::object meta{{"name", "n"}, {"uid", uid}, {"resourceVersion", rv}, {"managedFields", json::array{1}}};
  if (ns) meta["namespace"] = *ns;
  return json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", std::move(meta)}};
}

TEST(WatchEvents, MessageShapes) {
  EXPECT_EQ(write_json(watch_event_to_json(watch_event::Connected{})), R"({"action":"connected"})");
  EXPECT_EQ(write_json(watch_event_to_json(watch_event::Restarted{})), R"({"action":"restarted","objects":[]})");
  EXPECT_EQ(write_json(watch_event_to_json(watch_event::Error{410, "gone"})),
            R"({"action":"error","code":410,"message":"gone"})");
  EXPECT_EQ(write_json(watch_event_to_json(watch_event::Deleted{std::nullopt, std::nullopt, "u"})),
            R"({"action":"deleted","namespace":null,"name":null,"uid":"u"})");
}

TEST(WatchEvents, AppliedOnlyWhenTheVersionDiffers) {
  Collect ch;
  UidMap uids{{"known", "5"}};
  send_applied(ch, object("known", "5"), uids);  // the UI holds it already
  send_applied(ch, object("a", "1"), uids);
  send_applied(ch, object("a", "1"), uids);      // same version twice
  send_applied(ch, object("a", "0"), uids);      // an older version is still a change
  ASSERT_EQ(ch.texts.size(), 2u);
  EXPECT_EQ(ch.texts[0], R"({"action":"applied","object":{"apiVersion":"v1","kind":"Pod","metadata":{"name":"n","uid":"a","resourceVersion":"1","namespace":"ns"}}})");
  // The map follows the last version sent, so versions are compared for equality, not order.
  EXPECT_EQ(uids["a"], "0");
}

TEST(WatchEvents, DeletedOnlyForHeldUids) {
  Collect ch;
  UidMap uids{{"a", "1"}};
  send_deleted(ch, object("b", "1"), uids);
  // Deletion goes by uid alone: the map holds version "1", the object has "2". This removes the
  // entry, so the repeat below stays silent.
  send_deleted(ch, object("a", "2", std::nullopt), uids);
  send_deleted(ch, object("a", "2"), uids);
  ASSERT_EQ(ch.texts.size(), 1u);
  EXPECT_EQ(ch.texts[0], R"({"action":"deleted","namespace":null,"name":"n","uid":"a"})");
  EXPECT_TRUE(uids.empty());
}

}  // namespace
}  // namespace tessaryn
