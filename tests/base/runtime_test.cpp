/*
 * Checks how work is placed on the runtime's threads: a command stays on one thread from start to
 * answer, and new work goes to a context with the fewest live tasks. The first test records thread
 * ids through a shared pointer, so its runs go one after another, each waiting for its answer. The
 * second compares live task counts before and after each placement.
 */
#include "base/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "command/dispatch.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

// Steps of one command: timers and posts, each of which could resume it on
// another thread of a shared context.
std::vector<std::thread::id>* steps_seen = nullptr;
asio::awaitable<void> stepping_command(Invoke inv) {
  auto ex = co_await asio::this_coro::executor;
  for (int i = 0; i < 50; ++i) {
    steps_seen->push_back(std::this_thread::get_id());
    asio::steady_timer t(ex, std::chrono::microseconds(i % 3 * 100));
    co_await t.async_wait(asio::use_awaitable);
    co_await asio::post(ex, asio::use_awaitable);
  }
  steps_seen->push_back(std::this_thread::get_id());
  // Resolving comes last because it releases the waiting test, which then reads the vector and
  // points steps_seen elsewhere.
  inv.resolver.resolve(nullptr);
}

TEST(Runtime, ACommandRunsOnOneThreadFromItsFirstStepToItsAnswer) {
  std::vector<std::vector<std::thread::id>> runs(8);
  for (auto& seen : runs) {
    steps_seen = &seen;
    auto rec = std::make_shared<testing::Recorder>();
    spawn_command_task(Invoke{"stepping", json::object{}, "main", Resolver("stepping", rec), nullptr, {}},
                       &stepping_command);
    ASSERT_TRUE(rec->wait().resolved);
    // All 51 recorded ids (50 rounds and the final step) must collapse to one.
    EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen.front(), std::this_thread::get_id());
  }
  steps_seen = nullptr;
}

TEST(Runtime, NewWorkGoesWhereTheFewestTasksLive) {
  ASSERT_GE(runtime_threads(), 2u);
  std::vector<std::unique_ptr<RuntimePlacement>> held;
  std::set<asio::io_context*> chosen;
  for (std::size_t i = 0; i < 3 * runtime_threads(); ++i) {
    auto before = runtime_live_tasks();
    auto& ctx = runtime();
    // Held placements count as live tasks, so the load builds up from round to round.
    held.push_back(std::make_unique<RuntimePlacement>(ctx.get_executor()));
    auto after = runtime_live_tasks();
    int fewest = *std::min_element(before.begin(), before.end());
    // With counts 1, 0, 0 before, a rise is accepted in the second or third context but not in the
    // first. Falling counts are ignored.
    for (std::size_t k = 0; k < after.size(); ++k)
      if (after[k] > before[k]) EXPECT_EQ(before[k], fewest) << "placement " << i << " chose context " << k;
    chosen.insert(&ctx);
  }
  EXPECT_EQ(chosen.size(), runtime_threads());
  held.clear();
  // On a runtime thread, what a task starts stays on its thread.
  auto& ctx = runtime();
  auto inner =
      asio::co_spawn(ctx, []() -> asio::awaitable<asio::io_context*> { co_return &runtime(); }(), asio::use_future)
          .get();
  EXPECT_EQ(inner, &ctx);
}

}  // namespace
}  // namespace tessaryn
