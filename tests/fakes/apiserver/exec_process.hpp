#pragma once
// The fake's containers are local processes: one started on a pseudo-terminal
// (a container with a tty) or on three pipes, in a session of its own, with
// its exit observed through a pidfd on the fake's executor.
#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaryn::fakes {

class LocalProcess {
 public:
  // Starts argv (looked up on PATH); throws std::runtime_error when it cannot.
  static std::shared_ptr<LocalProcess> start(const boost::asio::any_io_executor& ex, std::vector<std::string> argv,
                                             bool tty);
  ~LocalProcess();  // kills what still runs of the session
  LocalProcess(const LocalProcess&) = delete;
  LocalProcess& operator=(const LocalProcess&) = delete;

  bool tty() const { return tty_; }
  // Output: the terminal (tty) or standard output; standard error without a tty.
  boost::asio::posix::stream_descriptor& output() { return output_; }
  boost::asio::posix::stream_descriptor* errors() { return errors_ ? &*errors_ : nullptr; }
  // Input goes to the terminal or to the standard-input pipe.
  boost::asio::posix::stream_descriptor& input() { return input_ ? *input_ : output_; }
  // Ends input: the pipe is closed; on a terminal, an end-of-file character.
  void close_input();
  void resize(unsigned short width, unsigned short height);
  // SIGHUP to the session, as a terminal hang-up does.
  void hang_up();
  void kill();

  const std::optional<int>& exit_code() const { return exit_code_; }
  // Returns once the process has exited (at once when it has).
  boost::asio::awaitable<void> wait_exit();
  // Called once, on the executor, with the exit code (128 + signal for a signal).
  void on_exit(std::function<void(int)> fn) { on_exit_ = std::move(fn); }

 private:
  LocalProcess(const boost::asio::any_io_executor& ex, bool tty);
  boost::asio::awaitable<void> watch(std::shared_ptr<LocalProcess> self);

  bool tty_;
  pid_t pid_ = -1;
  int master_ = -1;  // the terminal's master side, owned by output_
  boost::asio::posix::stream_descriptor output_;
  std::optional<boost::asio::posix::stream_descriptor> errors_, input_;
  boost::asio::posix::stream_descriptor pidfd_;
  boost::asio::steady_timer exited_;
  std::optional<int> exit_code_;
  std::function<void(int)> on_exit_;
};

}  // namespace tessaryn::fakes
