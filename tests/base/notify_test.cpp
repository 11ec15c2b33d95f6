#include "base/notify.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

namespace tessaryn {
namespace {

namespace asio = boost::asio;
using std::chrono::steady_clock;

TEST(Notify, ANotificationAfterTheTicketIsNeverMissed) {
  asio::io_context io;
  Notify n;
  auto ticket = n.ticket();
  n.notify_all();
  auto early = asio::co_spawn(io, n.wait(ticket, steady_clock::now() + std::chrono::hours(1)), asio::use_future);
  auto late = asio::co_spawn(io, n.wait(n.ticket(), steady_clock::now()), asio::use_future);
  io.run();
  EXPECT_TRUE(early.get());
  EXPECT_FALSE(late.get());  // nothing came before its deadline
}

// Waiters on a thread pool, each woken right after it took its ticket: a
// wake-up that comes before the wait has begun must still end it (it used
// to be lost, leaving the waiter to its deadline).
TEST(Notify, WakesWaitersOnPoolThreadsWithoutLosingOne) {
  asio::thread_pool pool(4);
  for (int round = 0; round < 20000; ++round) {
    Notify n;
    auto ticket = n.ticket();
    auto woke = asio::co_spawn(pool, n.wait(ticket, steady_clock::now() + std::chrono::hours(1)), asio::use_future);
    n.notify_all();
    ASSERT_EQ(woke.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
    EXPECT_TRUE(woke.get());
  }
  pool.join();
}

}  // namespace
}  // namespace tessaryn
