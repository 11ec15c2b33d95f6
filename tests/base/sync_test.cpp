/*
 * Exercises three synchronisation tools: a guarded value that becomes unusable after a failure, a
 * cancellation token with callbacks and an awaitable wait, and a mutex for coroutines. Most of the
 * coroutine tests drive an io_context by hand in short runs, so that the state between two steps
 * can be inspected. The last test uses four threads instead, to bring out races in handing over
 * the lock.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "base/async_mutex.hpp"
#include "base/cancellation.hpp"
#include "base/guarded.hpp"
#include "base/task.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

TEST(Guarded, AHolderThatFailsMakesTheLockUnusable) {
  Guarded<int> g(1);
  *g.lock("x") = 2;
  EXPECT_FALSE(g.poisoned());
  // The exception unwinds through the live lock, and that is what poisons the value; the ordinary
  // release above did not.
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
    // The message is the text passed to the failing lock call, not the "x" of the holder that
    // threw.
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
    // Dropping the registration at the end of this scope withdraws the callback, so the later
    // cancel leaves removed at 0.
    auto gone = t.on_cancel([&] { ++removed; });
  }
  // Copies share one state: cancelling the copy runs the callback registered on t, and the second
  // cancel finds nothing left to run.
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
  // A context that has run out of work counts as stopped, and running it again without a restart
  // would return at once.
  io.restart();
  io.run_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(woke);
}

TEST(AsyncMutex, WaitersAreServedInOrderAcrossSuspension) {
  asio::io_context io;
  AsyncMutex m;
  std::vector<int> order;
  // This timer never expires in practice, so it serves as a gate that opens when it is cancelled.
  asio::steady_timer gate(io, asio::steady_timer::time_point::max());
  auto worker = [&](int id, bool hold) -> asio::awaitable<void> {
    auto g = co_await m.lock();
    order.push_back(id);
    if (hold) {
      boost::system::error_code ec;
      // Cancelling the gate ends the wait with an error; taking it into ec avoids an exception
      // that would skip the push of -id.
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

// A waiter whose task is aborted leaves the queue; the lock goes to the next one.
TEST(AsyncMutex, AnAbortedWaiterIsSkipped) {
  asio::io_context io;
  AsyncMutex m;
  AsyncMutex::Guard held;
  ASSERT_TRUE(m.try_lock_into(held));
  std::vector<int> got;
  auto waiter = [](AsyncMutex& m, std::vector<int>& got, int id) -> asio::awaitable<void> {
    auto g = co_await m.lock();
    got.push_back(id);
  };
  TaskHandle first = spawn_task(io.get_executor(), waiter(m, got, 1));
  spawn_task(io.get_executor(), waiter(m, got, 2));
  io.run_for(std::chrono::milliseconds(10));
  first.abort();
  // The abort is given time to take effect while the lock is still held, so the waiter leaves the
  // queue before the hand-over.
  io.restart();
  io.run_for(std::chrono::milliseconds(10));
  held.unlock();
  io.restart();
  io.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(got, (std::vector<int>{2}));
  AsyncMutex::Guard again;
  // Taking the lock again shows that the aborted waiter did not keep it and that the second one
  // gave it back.
  EXPECT_TRUE(m.try_lock_into(again));
}

// Many tasks on a multi-threaded executor take turns: a lock handed over while
// its next waiter is still on its way to waiting must not be lost.
TEST(AsyncMutex, HandOversOnAMultiThreadedExecutorAreNotLost) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  AsyncMutex m;
  constexpr int kTasks = 40, kRounds = 200;
  // These are plain integers on purpose of the test's rule: the mutex alone keeps the tasks from
  // touching them at the same time.
  int inside = 0, total = 0;
  std::atomic<int> done{0};
  auto worker = [](AsyncMutex& m, int& inside, int& total, std::atomic<int>& done) -> asio::awaitable<void> {
    for (int r = 0; r < kRounds; ++r) {
      auto g = co_await m.lock();
      EXPECT_EQ(++inside, 1);
      // Suspending with the lock held lets other tasks run and queue up, so each release has
      // waiters to hand over to.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      ++total;
      --inside;
    }
    ++done;
  };
  for (int i = 0; i < kTasks; ++i) asio::co_spawn(io, worker(m, inside, total, done), asio::detached);
  // A lost hand-over would leave tasks waiting for good; the deadline turns that into a failed
  // check.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done < kTasks && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(done, kTasks);
  work.reset();
  io.stop();
  for (auto& t : threads) t.join();
  // After a timeout some rounds are missing anyway, so the total of 40 * 200 = 8000 is compared
  // only when all tasks finished.
  if (done == kTasks) {
    EXPECT_EQ(total, kTasks * kRounds);
  }
}

}  // namespace
}  // namespace tessaryn
