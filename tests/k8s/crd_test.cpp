/*
 * Checks how custom resource definitions become the grouped entries a client lists, first on
 * parsed JSON and then over HTTP. The first test hands a small list straight to crd_groups and
 * compares the written entries exactly, so key order and defaults count too. The second reaches
 * the same listing through a kubeconfig and a scripted server, and watches the memory the process
 * gains while a long answer streams in.
 */
#include "k8s/crd.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "k8s/resources.hpp"
#include "support/kube_support.hpp"
#include "support/net_support.hpp"
#include "support/peak_rss.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

using namespace testing;

// Widget lists v1beta1 first but stores v1, so v1 is expected. Thing marks no version as stored,
// so its first one, v2, is taken. Widget and Gadget share a group and keep their list order
// although Thing stands between them. A missing name becomes an empty string, a missing icon
// annotation null, and a column keeps just its type, name and jsonPath.
TEST(Crd, EntriesUseTheStorageVersionAndGroupInListOrder) {
  auto list = json::parse(R"([
    {"metadata":{"name":"widgets.example.com","annotations":{"tessaryn.dev/crd-icon-url":"https://i/w.svg"}},
     "spec":{"group":"example.com","scope":"Namespaced","names":{"kind":"Widget"},
             "versions":[{"name":"v1beta1","served":true,"storage":false},
                         {"name":"v1","storage":true,"additionalPrinterColumns":[
                            {"name":"Age","type":"date","jsonPath":".metadata.creationTimestamp","description":"d","priority":1,"format":"f"}]}]}},
    {"metadata":{},"spec":{"group":"other.io","scope":"Cluster","names":{"kind":"Thing"},
             "versions":[{"name":"v2"},{"name":"v3"}]}},
    {"metadata":{"name":"gadgets.example.com"},"spec":{"group":"example.com","scope":"Cluster","names":{"kind":"Gadget"},
             "versions":[{"name":"v1","storage":true}]}}
  ])").as_array();
  auto groups = crd_groups(list);
  ASSERT_EQ(groups.size(), 2u);
  const auto& ex = groups.at("example.com").as_array();
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_EQ(write_json(ex[0]),
            R"({"version":"v1","kind":"Widget","scope":"Namespaced","name":"widgets.example.com","columns":[{"type":"date","name":"Age","jsonPath":".metadata.creationTimestamp"}],"iconUrl":"https://i/w.svg"})");
  EXPECT_EQ(ex[1].at("kind"), "Gadget");
  EXPECT_EQ(write_json(groups.at("other.io").as_array()[0]),
            R"({"version":"v2","kind":"Thing","scope":"Cluster","name":"","columns":[],"iconUrl":null})");
}

// The definitions are read item by item, each dropped once its entry is
// made: 64 MiB of large definitions (schemas are long) pass while the client
// grows by a few MiB. The answer is cut before its end, so it fails as JSON
// once all of it has been read.
TEST(Crd, TheDefinitionsAreReadItemByItem) {
  Watchdog dog("a long definition list", std::chrono::seconds(60));
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The text ends in a comma so that copies sent back to back form the elements of one items
  // array. Each is a little over 64 KiB, which makes roughly a thousand definitions in 64 MiB.
  const std::string definition =
      R"({"metadata":{"name":"w.example.com"},"spec":{"group":"example.com","scope":"Namespaced",)"
      R"("names":{"kind":"W"},"versions":[{"name":"v1","storage":true,"schema":{"openAPIV3Schema":{"description":")" +
      std::string(64 * 1024, 'd') + R"("}}}]}},)";
  ScriptedServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"items\":["); },
      false, [&](const std::string&) { return ScriptedServer::Flood{definition, 64 * kMiB}; });
  TempDir dir;
  auto file = dir.write("config", kubeconfig_yaml({{"s", fmt::format("    server: http://127.0.0.1:{}\n", server.port())}},
                                                  {{"u", "    token: t\n"}}, {{"c", "s", "u"}}));
  auto state = state_with_kubeconfig(file);
  // Started after the server and the 64 KiB definition exist, so that their memory is not counted
  // as growth.
  PeakRss rss("a long definition list");
  auto groups = on_runtime(list_crd_groups("c", *state));
  ASSERT_FALSE(groups);
  EXPECT_NE(groups.error().message.find("error decoding response body"), std::string::npos) << groups.error().message;
  // The limit is in KiB: 16 MiB, a quarter of what is sent, so holding the whole body would exceed
  // it.
  EXPECT_LT(rss.growth_kib(), 16u * 1024);
}

}  // namespace
}  // namespace tessaryn
