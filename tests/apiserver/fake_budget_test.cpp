// The fake's disruption budgets: which evictions they allow.
#include <gtest/gtest.h>

#include "fakes/apiserver/workloads.hpp"

namespace tessaryn::fakes {
namespace {

TEST(FakeBudget, CountsAndPercentagesOverTheSelectedPods) {
  std::vector<json::object> stored;
  for (const char* pod : {R"({"metadata":{"name":"a","labels":{"app":"web"}}})",
                          R"({"metadata":{"name":"b","labels":{"app":"web"}}})",
                          R"({"metadata":{"name":"c","labels":{"app":"web"}}})",
                          R"({"metadata":{"name":"d","labels":{"app":"web"},"deletionTimestamp":"x"}})",
                          R"({"metadata":{"name":"e","labels":{"app":"db"}}})"})
    stored.push_back(json::parse(pod).as_object());
  // The pointers are taken in a second loop, after stored has its last element. Growth of the
  // vector during push_back moves its objects and would leave earlier pointers dangling.
  std::vector<const json::object*> pods;
  for (auto& p : stored) pods.push_back(&p);
  struct Case {
    const char* spec;
    bool allows;
  };
  // Percentages are of the three healthy "web" pods, not of all four: 67% of 3 is 2.01, rounded up
  // to 3, so none may go, while 66% is 1.98, rounded up to 2, so one may. Counting the terminating
  // pod would turn 66% into 2.64, hence 3, and refuse. The "db" case refuses because its single
  // pod is the minimum of 1.
  const Case cases[] = {
      {R"({"minAvailable":2,"selector":{"matchLabels":{"app":"web"}}})", true},   // 3 healthy, one may go
      {R"({"minAvailable":3,"selector":{"matchLabels":{"app":"web"}}})", false},  // the terminating pod does not count
      {R"({"minAvailable":"67%","selector":{"matchLabels":{"app":"web"}}})", false},  // rounds up to 3
      {R"({"minAvailable":"66%","selector":{"matchLabels":{"app":"web"}}})", true},
      {R"({"maxUnavailable":0,"selector":{"matchLabels":{"app":"web"}}})", false},
      {R"({"maxUnavailable":"10%","selector":{"matchLabels":{"app":"web"}}})", true},  // rounds up to 1
      {R"({"minAvailable":1,"selector":{"matchExpressions":[{"key":"app","operator":"In","values":["db"]}]}})", false},
      {R"({"minAvailable":1,"selector":{}})", true},  // every pod of the namespace
  };
  for (const auto& c : cases) {
    json::object budget{{"spec", json::parse(c.spec)}};
    EXPECT_EQ(budget_allows_disruption(budget, pods), c.allows) << c.spec;
  }
  // A missing selector selects nothing, unlike the empty selector {} above, which selects every
  // pod.
  EXPECT_FALSE(selector_selects(nullptr, stored[0].at("metadata").at("labels").as_object()));
}

}  // namespace
}  // namespace tessaryn::fakes
