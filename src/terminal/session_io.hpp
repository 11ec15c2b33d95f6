#pragma once
// The I/O of one terminal session on the runtime, holding no thread while it
// waits: the reader that fills the output queue from the pty master, the
// writer that feeds the master in call order, and the watcher of the shell.
#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "platform/pty/pty.hpp"

namespace tessaryn {
class AppHandle;
}

namespace tessaryn::terminal {

class SessionIo : public std::enable_shared_from_this<SessionIo> {
 public:
  using WriteDone = std::function<void(FailurePtr)>;

  // Takes the master descriptor. Nothing runs until start().
  SessionIo(boost::asio::any_io_executor ex, int master, std::string id, std::size_t output_limit);

  // Starts the reader; at the end of the output (EIO on the master) it calls
  // on_end, not when the session was released or a read failed.
  void start(std::function<void()> on_end);

  struct Output {
    std::string bytes;
    bool closed = false;  // the reader has ended or the session was released: nothing more will come
  };
  // Everything queued now, without waiting; a paused reader reads on.
  Output drain();
  std::size_t queued_bytes() const;
  // True while the queue is full and the reader waits for a drain.
  bool reading_paused() const;
  // Waits until output is queued or the reader has ended, at most limit; for
  // callers that watch a session instead of polling it (tests, benchmarks).
  bool wait_output(std::chrono::milliseconds limit) const;
  // The same without holding a thread, on the caller's executor: returns once
  // at least `at_least` bytes are queued (the whole limit at most), the
  // reader has ended or the session was released, or after limit.
  boost::asio::awaitable<void> output_or_timeout(std::chrono::milliseconds limit, std::size_t at_least = 1);
  // True when the last drain found the queue full: output comes faster than
  // it is read.
  bool drained_full() const;
  // How many of those waits are under way.
  std::size_t waiting_reads() const;
  // How much unread output the queue holds before the reader pauses.
  std::size_t output_limit() const { return limit_; }

  // Queues bytes for the terminal's input; done runs once they are all
  // written, or with the failure. Writes go in the order of these calls.
  void write(std::string data, WriteDone done);

  FailurePtr resize(pty::WindowSize size);
  std::optional<pid_t> foreground_group() const;

  // Closes the master: the reader ends without an event and queued writes fail.
  void release();

 private:
  void read_next();
  void write_next();
  // Under m_: takes the timers of the callers waiting for output whose wait
  // is over: those waiting for no more than is queued, or all of them.
  std::vector<std::shared_ptr<boost::asio::steady_timer>> take_waiters(bool all = true);
  // Ends the waits of those timers, each on its own executor.
  static void wake(std::vector<std::shared_ptr<boost::asio::steady_timer>> waiters);

  boost::asio::strand<boost::asio::any_io_executor> strand_;
  boost::asio::posix::stream_descriptor master_;
  int master_fd_;  // for ioctls; valid until release
  std::string id_;
  std::size_t limit_;
  std::function<void()> on_end_;
  std::array<char, 65536> buffer_;

  mutable std::mutex m_;
  mutable std::condition_variable output_cv_;
  std::string queue_;
  bool reader_ended_ = false;
  bool paused_ = false;
  bool released_ = false;
  bool drained_full_ = false;
  struct Waiter {
    std::shared_ptr<boost::asio::steady_timer> timer;
    std::size_t at_least;
  };
  std::vector<Waiter> waiters_;

  // On the strand only.
  struct Pending {
    std::string data;
    WriteDone done;
  };
  std::deque<Pending> writes_;
  bool writing_ = false;
};

// Waits for the shell's exit on the runtime, collects it and calls on_exit.
void watch_shell(boost::asio::any_io_executor ex, std::shared_ptr<pty::Process> shell, std::string id,
                 std::function<void()> on_exit);

}  // namespace tessaryn::terminal
