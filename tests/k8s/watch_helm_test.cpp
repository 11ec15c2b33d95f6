/*
 * Checks how Helm revisions, each an object of its own, become one release for the UI.
 * ReleaseRevisions keeps the known revisions by namespace and name, then by version; release_apply
 * and release_delete update it and send a message when the newest revision is affected, while
 * release_list fills it from a whole list. The UidMap is keyed by the release's uid, not the
 * revision's.
 */
#include "k8s/watch_helm.hpp"

#include <gtest/gtest.h>

#include "support/collect_channel.hpp"

namespace tessaryn {
namespace {

using Collect = testing::CollectChannel;

// Each revision gets its own uid from rv, so a test can tell it from the uid shared by the whole
// release.
json::value rev(std::string ns, std::string name, int version, std::string rv) {
  return json::object{{"apiVersion", "helm/v1"},
                      {"kind", "Release"},
                      {"metadata", {{"namespace", ns}, {"name", name}, {"uid", "secret-" + rv}, {"resourceVersion", rv}}},
                      {"version", version}};
}

TEST(HelmWatch, NewestRevisionIsTheRelease) {
  ReleaseRevisions book{"dev", {}};
  Collect ch;
  UidMap uids;
  release_apply(book, ch, rev("prod", "web", 4, "a"), uids);
  release_apply(book, ch, rev("prod", "web", 5, "b"), uids);
  release_apply(book, ch, rev("prod", "web", 3, "c"), uids);  // an older revision changed: nothing
  ASSERT_EQ(ch.messages.size(), 2u);
  EXPECT_EQ(ch.messages[1].at("object").at("version"), 5);
  EXPECT_EQ(ch.messages[1].at("object").at("metadata").at("uid"), "helm:dev/prod/web");

  release_delete(book, ch, rev("prod", "web", 3, "c"), uids);  // not the newest: nothing
  release_delete(book, ch, rev("prod", "web", 5, "b"), uids);  // revision 4 takes over
  ASSERT_EQ(ch.messages.size(), 3u);
  EXPECT_EQ(ch.messages[2].at("action"), "applied");
  EXPECT_EQ(ch.messages[2].at("object").at("version"), 4);
  release_delete(book, ch, rev("prod", "web", 4, "a"), uids);  // the last one: the release is gone
  ASSERT_EQ(ch.messages.size(), 4u);
  EXPECT_EQ(write_json(ch.messages[3]), R"({"action":"deleted","namespace":"prod","name":"web","uid":"helm:dev/prod/web"})");
  // The entry goes with its last revision; no empty one stays behind.
  EXPECT_TRUE(book.revisions.empty());
}

TEST(HelmWatch, DeleteOfAnUnseenReleaseUsesTheReleaseUid) {
  ReleaseRevisions book{"dev", {}};
  Collect ch;
  UidMap uids{{"helm:dev/prod/api", "1"}};
  // The book is empty for both calls, so the UidMap alone decides: it has api but not web.
  release_delete(book, ch, rev("prod", "web", 1, "x"), uids);  // the UI does not hold it
  release_delete(book, ch, rev("prod", "api", 1, "y"), uids);
  ASSERT_EQ(ch.messages.size(), 1u);
  EXPECT_EQ(ch.messages[0].at("uid"), "helm:dev/prod/api");
}

TEST(HelmWatch, InitialListKeepsOneObjectPerRelease) {
  ReleaseRevisions book{"dev", {{{"old", "gone"}, {{1, json::object{}}}}}};
  // The newest revision stands in the middle, so taking the first or the last would fail. The
  // second "web" differs only in namespace and must stay a release of its own.
  auto out = release_list(book, {rev("prod", "web", 1, "a"), rev("prod", "web", 3, "b"), rev("prod", "web", 2, "c"),
                                 rev("default", "web", 1, "d")});
  ASSERT_EQ(out.size(), 2u);
  std::set<std::string> uids;
  for (auto& o : out) {
    uids.insert(std::string(o.at("metadata").at("uid").as_string()));
    if (o.at("metadata").at("namespace") == "prod") {
      EXPECT_EQ(o.at("version"), 3);
    }
  }
  EXPECT_EQ(uids, (std::set<std::string>{"helm:dev/prod/web", "helm:dev/default/web"}));
  EXPECT_FALSE(book.revisions.count({"old", "gone"}));
}

}  // namespace
}  // namespace tessaryn
