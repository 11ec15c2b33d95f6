#pragma once
// TaskHandle: a detached coroutine that can be aborted from outside. Dropping
// the handle does not stop the task.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <memory>

namespace tessaryn {

class TaskHandle {
 public:
  TaskHandle() = default;
  // Emits a terminal cancellation into the task (on its executor). Harmless once it ended.
  void abort() const;
  explicit operator bool() const { return static_cast<bool>(signal_); }

 private:
  friend TaskHandle spawn_task(boost::asio::any_io_executor ex, boost::asio::awaitable<void> task);
  boost::asio::any_io_executor ex_;
  std::shared_ptr<boost::asio::cancellation_signal> signal_;
};

// Starts the task on ex, or on a new strand of ex when ex is no strand, so that
// aborts never run beside the task's own steps; an exception that leaves it is
// logged and dropped.
TaskHandle spawn_task(boost::asio::any_io_executor ex, boost::asio::awaitable<void> task);

}  // namespace tessaryn
