#include <gtest/gtest.h>

#include <cstdlib>

#include "state/app_state.hpp"
#include "state/metrics_cache.hpp"
#include "state/node_count_cache.hpp"
#include "state/watcher_registry.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

TEST(WatcherRegistry, AbortBeforeRegisterCancelsOnceAndOnlyInThatWindow) {
  WatcherRegistry reg;
  cancel_watcher(reg, "main", "w1");
  EXPECT_TRUE(reg.pending_aborts["main"].count("w1"));
  EXPECT_TRUE(reg.watchers["main"].empty());  // the label stays with an empty map

  CancellationToken other_window, first, second;
  register_watcher(reg, "main-2", "w1", other_window);
  EXPECT_FALSE(other_window.is_cancelled());

  register_watcher(reg, "main", "w1", first);
  EXPECT_TRUE(first.is_cancelled());
  EXPECT_FALSE(reg.watchers["main"].count("w1"));
  EXPECT_FALSE(reg.pending_aborts.count("main"));

  register_watcher(reg, "main", "w1", second);  // the pending abort was consumed
  EXPECT_FALSE(second.is_cancelled());
  EXPECT_EQ(reg.watchers["main"]["w1"].size(), 1u);
}

TEST(WatcherRegistry, OneAbortCancelsEveryTaskOfTheId) {
  WatcherRegistry reg;
  CancellationToken a, b, untouched;
  register_watcher(reg, "main", "w", a);
  register_watcher(reg, "main", "w", b);
  register_watcher(reg, "main", "x", untouched);
  cancel_watcher(reg, "main", "w");
  EXPECT_TRUE(a.is_cancelled());
  EXPECT_TRUE(b.is_cancelled());
  EXPECT_FALSE(untouched.is_cancelled());
  EXPECT_FALSE(reg.watchers["main"].count("w"));
  EXPECT_TRUE(reg.pending_aborts.empty());
}

TEST(ResetState, CancelsWatchersAndForwardsButKeepsPendingAborts) {
  auto app = std::make_shared<testing::TestApp>();
  auto& st = *app->state;
  CancellationToken w1, w2, pf;
  {
    auto reg = st.resource_watchers.lock("x");
    register_watcher(*reg, "main", "a", w1);
    register_watcher(*reg, "main-2", "b", w2);
    cancel_watcher(*reg, "main", "later");
  }
  st.port_forwards.lock("x")->emplace("f", PortForwardEntry{{"f", "ctx", "Pod", "ns", "p", "p", 1, 2}, nullptr, {}, pf});
  st.config_locations.lock("x")->push_back({});
  CancellationToken op;
  st.cancellable_operations.lock("x")->emplace("op", op);
  app->node_counts->node_counts.lock("x")->emplace("ctx", NodeCount{{}, 3});
  app->metrics->pods.value[{"s", "ctx", "", ""}];
  app->metrics->nodes.value[{"s", "ctx", ""}];

  testing::ScopedEnvironment environment;
  environment.set("SHELL", "/bin/true");  // a login shell that prints nothing: the import fails quietly
  auto answer = testing::call(app, "reset_state", json::object{});
  EXPECT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());

  EXPECT_TRUE(w1.is_cancelled());
  EXPECT_TRUE(w2.is_cancelled());
  EXPECT_TRUE(pf.is_cancelled());
  EXPECT_FALSE(op.is_cancelled());
  {
    auto reg = st.resource_watchers.lock("x");
    EXPECT_TRUE(reg->watchers.empty());
    EXPECT_TRUE(reg->pending_aborts["main"].count("later"));
  }
  EXPECT_TRUE(st.port_forwards.lock("x")->empty());
  EXPECT_TRUE(st.config_locations.lock("x")->empty());
  EXPECT_EQ(st.cancellable_operations.lock("x")->size(), 1u);
  EXPECT_TRUE(app->node_counts->node_counts.lock("x")->empty());
  EXPECT_TRUE(app->metrics->pods.value.empty());
  EXPECT_TRUE(app->metrics->nodes.value.empty());
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tessaryn:reset");
  EXPECT_EQ(events[0].target, "all");
  EXPECT_TRUE(events[0].payload.is_null());
}

TEST(PortForwards, AbortEmitsTheRemainingListAndUnknownIdsResolveToo) {
  auto app = std::make_shared<testing::TestApp>();
  CancellationToken t1, t2;
  {
    auto pf = app->state->port_forwards.lock("x");
    pf->emplace("a", PortForwardEntry{{"a", "ctx", "Pod", "ns", "p", "p", 80, 8080}, nullptr, {}, t1});
    pf->emplace("b", PortForwardEntry{{"b", "ctx", "Service", "ns", "s", "p2", 443, 8443}, nullptr, {}, t2});
  }
  auto aborted = testing::call(app, "abort_portforward", json::object{{"id", "a"}});
  EXPECT_TRUE(aborted.resolved);
  EXPECT_TRUE(t1.is_cancelled());
  EXPECT_FALSE(t2.is_cancelled());
  auto unknown = testing::call(app, "abort_portforward", json::object{{"id", "zzz"}});
  EXPECT_TRUE(unknown.resolved);

  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "tessaryn:portforward");
    ASSERT_EQ(e.payload.as_array().size(), 1u);
    EXPECT_EQ(write_json(e.payload.as_array()[0]),
              R"({"id":"b","context":"ctx","kind":"Service","namespace":"ns","name":"s","pod_name":"p2","target_port":443,"local_port":8443})");
  }
  auto list = testing::call(app, "list_all_portforward", json::object{});
  EXPECT_EQ(list.value.as_array().size(), 1u);
}

TEST(CancelOperation, CancelsTheRegisteredTokenAndKeepsTheEntry) {
  auto app = std::make_shared<testing::TestApp>();
  CancellationToken op;
  app->state->cancellable_operations.lock("x")->emplace("op", op);
  EXPECT_TRUE(testing::call(app, "cancel_operation", json::object{{"id", "other"}}).resolved);
  EXPECT_FALSE(op.is_cancelled());
  EXPECT_TRUE(testing::call(app, "cancel_operation", json::object{{"id", "op"}}).resolved);
  EXPECT_TRUE(op.is_cancelled());
  EXPECT_EQ(app->state->cancellable_operations.lock("x")->size(), 1u);
}

TEST(PoisonedLock, LaterCommandsFailWithTheCollectionsText) {
  auto app = std::make_shared<testing::TestApp>();
  try {
    auto held = app->state->port_forwards.lock("could not lock port_forwards");
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto answer = testing::call(app, "list_all_portforward", json::object{});
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(write_json(answer.value), R"({"code":0,"log":true,"message":"could not lock port_forwards"})");
}

}  // namespace
}  // namespace tessaryn
