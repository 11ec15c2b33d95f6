#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "base/async_mutex.hpp"
#include "base/cancellation.hpp"
#include "base/guarded.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

TEST(Guarded, AHolderThatFailsMakesTheLockUnusable) {
  Guarded<int> g(1);
  *g.lock("x") = 2;
  EXPECT_FALSE(g.poisoned());
  EXPECT_THROW(
      {
        auto l = g.lock("x");
        throw std::runtime_error("boom");
      },
      std::runtime_error);
  EXPECT_TRUE(g.poisoned());
  try {
    g.lock("could not lock node counts");
    FAIL();
  } catch (const Panic& p) {
    EXPECT_STREQ(p.what(), "could not lock node counts");
  }
}

TEST(Cancellation, CallbacksRunOnceAndLateOnesAtOnce) {
  CancellationToken t;
  CancellationToken copy = t;
  int runs = 0;
  auto reg = t.on_cancel([&] { ++runs; });
  int removed = 0;
  {
    auto gone = t.on_cancel([&] { ++removed; });
  }
  copy.cancel();
  t.cancel();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(t.is_cancelled());
  int late = 0;
  auto r2 = t.on_cancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(Cancellation, WaitWakesWhenCancelled) {
  asio::io_context io;
  CancellationToken t;
  bool woke = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await t.wait();
    woke = true;
  }, asio::detached);
  io.run_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(woke);
  t.cancel();
  io.restart();
  io.run_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(woke);
}

TEST(AsyncMutex, WaitersAreServedInOrderAcrossSuspension) {
  asio::io_context io;
  AsyncMutex m;
  std::vector<int> order;
  asio::steady_timer gate(io, asio::steady_timer::time_point::max());
  auto worker = [&](int id, bool hold) -> asio::awaitable<void> {
    auto g = co_await m.lock();
    order.push_back(id);
    if (hold) {
      boost::system::error_code ec;
      co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    order.push_back(-id);
  };
  asio::co_spawn(io, worker(1, true), asio::detached);
  asio::co_spawn(io, worker(2, false), asio::detached);
  asio::co_spawn(io, worker(3, false), asio::detached);
  io.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(order, (std::vector<int>{1}));
  gate.cancel();
  io.restart();
  io.run_for(std::chrono::milliseconds(50));
  EXPECT_EQ(order, (std::vector<int>{1, -1, 2, -2, 3, -3}));
}

// Hand-overs between threads of a pool: a grant that reaches a waiter
// before it has suspended must not be lost (it used to hang the waiter).
TEST(AsyncMutex, HandsOverBetweenPoolThreadsWithoutLosingAWaiter) {
  asio::thread_pool pool(4);
  AsyncMutex m;
  long counter = 0;  // guarded by m only
  constexpr int kWorkers = 8, kRounds = 2000;
  std::vector<std::future<void>> done;
  for (int i = 0; i < kWorkers; ++i) {
    done.push_back(asio::co_spawn(pool, [&]() -> asio::awaitable<void> {
      for (int r = 0; r < kRounds; ++r) {
        auto g = co_await m.lock();
        ++counter;
      }
    }, asio::use_future));
  }
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(counter, long{kWorkers} * kRounds);
  pool.join();
}

TEST(AsyncMutex, ACancelledWaiterLeavesTheQueue) {
  asio::io_context io;
  AsyncMutex m;
  std::vector<std::string> seen;
  asio::steady_timer gate(io, asio::steady_timer::time_point::max());
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await m.lock();
    boost::system::error_code ec;
    co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    seen.push_back("holder done");
  }, asio::detached);
  asio::cancellation_signal cancel;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    try {
      auto g = co_await m.lock();
      seen.push_back("cancelled waiter got the lock");
    } catch (const boost::system::system_error& e) {
      seen.push_back(e.code() == asio::error::operation_aborted ? "aborted" : "other error");
    }
  }, asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto g = co_await m.lock();
    seen.push_back("last waiter");
  }, asio::detached);
  io.run_for(std::chrono::milliseconds(10));
  cancel.emit(asio::cancellation_type::terminal);
  io.restart();
  io.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(seen, (std::vector<std::string>{"aborted"}));
  gate.cancel();
  io.restart();
  io.run_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen, (std::vector<std::string>{"aborted", "holder done", "last waiter"}));
}

}  // namespace
}  // namespace tessaryn
