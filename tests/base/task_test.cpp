#include "base/task.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tessaryn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Tasks on a multi-threaded executor, aborted while their timers come and go:
// each abort must land in the task's own steps, never beside them.
TEST(SpawnTask, AbortsOnAMultiThreadedExecutorEndTheirTasks) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });

  constexpr int kTasks = 200;
  std::atomic<int> ended{0};
  auto body = [](std::atomic<int>& ended) -> asio::awaitable<void> {
    struct Count {
      std::atomic<int>& n;
      ~Count() { ++n; }
    } count{ended};
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
      asio::steady_timer t(ex, 50us);
      co_await t.async_wait(asio::use_awaitable);
    }
  };
  std::vector<TaskHandle> handles;
  for (int i = 0; i < kTasks; ++i) handles.push_back(spawn_task(io.get_executor(), body(ended)));
  for (int i = 0; i < kTasks; ++i) {
    handles[i].abort();
    if (i % 7 == 0) std::this_thread::yield();
  }
  // A second abort of an ended task is harmless.
  for (auto& h : handles) h.abort();
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (ended < kTasks && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ended, kTasks);

  work.reset();
  io.stop();
  for (auto& t : threads) t.join();
}

// A task spawned from a strand stays on it, in step with the code that spawned it.
TEST(SpawnTask, KeepsTheCallersStrand) {
  asio::io_context io;
  // As the commands make theirs: a strand of the runtime's type-erased executor.
  auto strand = asio::make_strand(asio::any_io_executor(io.get_executor()));
  bool on_strand = false;
  auto body = [](asio::strand<asio::any_io_executor> s, bool& out) -> asio::awaitable<void> {
    out = s.running_in_this_thread();
    co_return;
  };
  spawn_task(strand, body(strand, on_strand));
  io.run();
  EXPECT_TRUE(on_strand);
}

}  // namespace
}  // namespace tessaryn
