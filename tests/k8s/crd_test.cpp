#include "k8s/crd.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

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

}  // namespace
}  // namespace tessaryn
