/*
 * Checks the shared wait that callers enter until an exec probe stops answering 9002. Both tests
 * run coroutines on a single io_context driven by the test's own thread, so plain counters are
 * enough. The fixture shortens the process-wide timings to milliseconds and puts them back
 * afterwards.
 */
#include "k8s/exec_retry.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detached.hpp>

#include "base/timings.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

class ExecRetry : public ::testing::Test {
 protected:
  Timings saved = timings();
  void SetUp() override {
    Timings t = saved;
    t.exec_retry_first_probe = Millis(5);
    t.exec_retry_interval = Millis(40);
    set_timings(t);
  }
  void TearDown() override { set_timings(saved); }
};

TEST_F(ExecRetry, ManyWaitersShareOneProbeAndLeaveTogether) {
  asio::io_context io;
  ExecRetryMemo memo;
  int probes = 0;
  // Two answers of 9002 keep everybody waiting and the 0 ends it. A fourth probe would read past
  // the end of this list.
  std::vector<std::uint16_t> answers{9002, 9002, 0};
  ExecProbe probe = [&]() -> asio::awaitable<std::uint16_t> {
    co_return answers[static_cast<size_t>(probes++)];
  };
  int done = 0;
  for (int i = 0; i < 5; ++i)
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await wait_for_exec_retry(memo, probe);
      ++done;
    }, asio::detached);
  // Returns as soon as no work is left, so the five seconds are a limit and not a delay.
  io.run_for(std::chrono::seconds(5));
  EXPECT_EQ(probes, 3);  // one per interval for all five, not five
  EXPECT_EQ(done, 5);
  // The memo must be empty again once the wait is over, or later callers would find a retry still
  // pending.
  EXPECT_FALSE(*memo.exec_retry_at.lock("x"));
}

// Success is not required to be released: 500 is neither 0 nor 9002, and one such answer ends the
// wait after a single probe.
TEST_F(ExecRetry, OtherFailuresEndTheWait) {
  asio::io_context io;
  ExecRetryMemo memo;
  int probes = 0;
  ExecProbe probe = [&]() -> asio::awaitable<std::uint16_t> {
    ++probes;
    co_return 500;
  };
  bool done = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await wait_for_exec_retry(memo, probe);
    done = true;
  }, asio::detached);
  io.run_for(std::chrono::seconds(2));
  EXPECT_TRUE(done);
  EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace tessaryn
