#pragma once
// Waiting for children and reading their pipes without blocking a runtime thread.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <optional>
#include <string>

#include "platform/process/process.hpp"

namespace tessaryn::process {

// Completes once no import of the login environment is under way (at its
// deadline at the latest), without holding the thread meanwhile: a child
// spawned after it finds the environment at once. On a strand or a
// one-thread executor.
boost::asio::awaitable<void> environment_settled();

// Completes when the child has exited (pidfd readiness), and reaps it.
boost::asio::awaitable<ExitStatus> wait_exit(Child& child);

// Reads one pipe of a child, line by line or in chunks. Takes ownership of the descriptor.
class PipeReader {
 public:
  PipeReader(boost::asio::any_io_executor ex, int fd);
  // The next line without its line feed; the last line may lack one; nullopt at the end.
  // A line longer than max_line bytes gives its first max_line bytes and the
  // rest of it is dropped, so that the reader never holds much more than one
  // bounded line. A read error ends the stream like end of file.
  boost::asio::awaitable<std::optional<std::string>> read_line(std::size_t max_line);
  // Whether the line read last was longer than max_line.
  bool line_cut() const { return line_cut_; }
  boost::asio::awaitable<std::optional<std::string>> read_chunk(std::size_t size = 8192);
  void close();

 private:
  boost::asio::posix::stream_descriptor pipe_;
  std::string pending_;
  bool eof_ = false;
  bool line_cut_ = false;
  bool dropping_ = false;  // inside the dropped rest of a cut line
};

// The whole output of a pipe as text (invalid UTF-8 replaced); a read error
// ends the reading and what came before counts as the whole output.
boost::asio::awaitable<std::string> read_pipe_to_end(boost::asio::any_io_executor ex, int fd);

}  // namespace tessaryn::process
