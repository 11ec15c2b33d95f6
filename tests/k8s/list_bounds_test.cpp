// Lists that a hostile API server never ends, three at once: an answer stuck
// inside one string, and an answer whose items never stop. Each fails with a
// clear error at its bound, together they stay within bounded memory, and
// the next command is answered.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "platform/net/body_buffer.hpp"
#include "support/fake_context_test.hpp"
#include "support/kube_support.hpp"
#include "support/peak_rss.hpp"
#include "support/scoped_timings.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

using namespace testing;

class EndlessLists : public FakeContextTest {
 protected:
  Answer list_pods() {
    return call(app, "list_resources",
                json::object{{"context", "dev"}, {"apiVersion", "v1"}, {"kind", "Pod"}, {"namespace", ""},
                             {"fieldSelector", ""}, {"labelSelector", ""}});
  }

  // Three lists of every pod at once, each answered by the endless body; then
  // one more list, which the fake answers as usual.
  std::array<Answer, 3> three_endless(fakes::EndlessBody body) {
    fake.api().load(json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"shop"}})"));
    fake.api().add_fault({.path = "/api/v1/pods", .times = 3, .endless = std::move(body)});
    std::array<Answer, 3> answers;
    std::array<std::thread, 3> lists;
    for (std::size_t i = 0; i < lists.size(); ++i) lists[i] = std::thread([&, i] { answers[i] = list_pods(); });
    for (auto& t : lists) t.join();
    return answers;
  }

  void expect_next_command_answers() {
    auto next = list_pods();
    ASSERT_TRUE(next.resolved) << json::serialize(next.value);
    EXPECT_EQ(next.value.at(0).at("metadata").at("name"), "web");
    EXPECT_EQ(net::BodyBudget::in_use(), 0u);
  }
};

// With the real limits: each string fails at 64 MiB, and the three together
// peak well below the 600 MB that three answers of the whole body limit would pass.
TEST_F(EndlessLists, EndlessStringsFailAtTheValueLimit) {
  Watchdog dog("three endless strings", std::chrono::seconds(110));
  PeakRss rss("three lists stuck inside one string each");
  auto answers = three_endless({R"({"kind":"PodList","items":[{"metadata":{"name":")", "x"});
  for (const auto& a : answers) {
    ASSERT_FALSE(a.resolved);
    EXPECT_EQ(a.value.at("message"), "error decoding response body: a string longer than 64 MiB") << json::serialize(a.value);
  }
  rss.growth_kib();
  EXPECT_LT(rss.peak_kib(), 600u * 1000 * 1000 / 1024);
  expect_next_command_answers();
}

// Items that never stop: past the budget of the bodies being read (shrunk
// here), each answer fails as too large instead of the process growing.
TEST_F(EndlessLists, EndlessItemsFailAtTheSharedBudget) {
  Watchdog dog("three endless item lists", std::chrono::seconds(110));
  ScopedTimings limits([](Timings& t) { t.api_bodies_budget = std::size_t{96} << 20; });
  PeakRss rss("three lists whose items never stop");
  auto answers = three_endless({R"({"kind":"PodList","items":[)", R"({"metadata":{"name":"p","namespace":"n"}},)"});
  for (const auto& a : answers) {
    ASSERT_FALSE(a.resolved);
    EXPECT_EQ(a.value.at("message"), "answer too large: the answers being read at once would hold more than 96 MiB")
        << json::serialize(a.value);
  }
  EXPECT_LT(rss.growth_kib(), 400u * 1024);
  expect_next_command_answers();
}

}  // namespace
}  // namespace tessaryn
