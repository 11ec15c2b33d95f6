/*
 * Awaitable waits for a child process, its output pipes and the process environment. Waiting for
 * an exit goes through a pidfd when there is one and blocks the thread otherwise. PipeReader keeps
 * read but undelivered bytes in pending_, which read_line and read_chunk share, so the two can be
 * mixed but not run at the same time. Cancellation is thrown as a system_error by the child wait
 * and the pipe reads, while other read errors count as the end of the pipe.
 */
#include "platform/process/async_io.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fcntl.h>

#include <algorithm>
#include <unistd.h>

#include "base/text.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn::process {

namespace asio = boost::asio;

asio::awaitable<void> environment_settled() {
  auto ex = co_await asio::this_coro::executor;
  // Shared with the callback, which may still fire after the deadline has ended this coroutine.
  auto timer = std::make_shared<asio::steady_timer>(ex);
  // The landing is posted to this executor, so it runs after the wait below has started.
  auto deadline = on_environment_landed([ex, timer] { asio::post(ex, [timer] { timer->cancel(); }); });
  if (!deadline) co_return;
  timer->expires_at(*deadline);
  boost::system::error_code ignored;
  // Ends by the cancel above or at the deadline; the caller is not told which.
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<ExitStatus> wait_exit(Child& child) {
  if (auto s = child.try_wait()) co_return *s;
  if (child.pidfd() < 0) co_return child.wait();  // no pidfd: block (kernels before 5.3)
  // The descriptor object closes its fd when destroyed, so it gets a duplicate and the child keeps
  // its own.
  int fd = ::fcntl(child.pidfd(), F_DUPFD_CLOEXEC, 0);
  asio::posix::stream_descriptor d(co_await asio::this_coro::executor, fd);
  for (;;) {
    boost::system::error_code ec;
    co_await d.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    // Has to come before the blocking wait below, or a cancelled caller would hang until the child
    // exits.
    if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
    if (auto s = child.try_wait()) co_return *s;
    if (ec) co_return child.wait();
  }
}

PipeReader::PipeReader(asio::any_io_executor ex, int fd) : pipe_(ex) {
  if (fd >= 0) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // From here pipe_ owns fd and closes it.
    pipe_.assign(fd);
  } else {
    eof_ = true;
  }
}

asio::awaitable<std::optional<std::string>> PipeReader::read_chunk(std::size_t size) {
  // Bytes left over from read_line go out first and whole, even when they are more than size.
  if (!pending_.empty()) co_return std::exchange(pending_, {});
  if (eof_) co_return std::nullopt;
  std::string buf(size, '\0');
  boost::system::error_code ec;
  std::size_t n = co_await pipe_.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
  // size must not be 0: an empty read returns 0 bytes and would be taken for the end.
  if (ec || n == 0) {
    eof_ = true;
    co_return std::nullopt;
  }
  buf.resize(n);
  co_return buf;
}

asio::awaitable<std::optional<std::string>> PipeReader::read_line(std::size_t max_line) {
  constexpr std::size_t kReadSize = 8192;
  for (;;) {
    // With max_line 5, "abcdefgh\n" yields "abcde" with line_cut_ set. If the newline has not
    // arrived yet, the branch below returns the same text and sets dropping_, and the next call
    // discards everything through that newline.
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      if (dropping_) {
        pending_.erase(0, nl + 1);
        dropping_ = false;
        continue;
      }
      line_cut_ = nl > max_line;
      std::string line = pending_.substr(0, std::min(nl, max_line));
      pending_.erase(0, nl + 1);
      co_return line;
    }
    if (dropping_) {
      pending_.clear();
    } else if (pending_.size() > max_line) {
      line_cut_ = true;
      dropping_ = true;
      std::string line = pending_.substr(0, max_line);
      pending_.clear();
      co_return line;
    }
    if (eof_) {
      line_cut_ = false;
      if (pending_.empty()) co_return std::nullopt;
      co_return std::exchange(pending_, {});
    }
    // Reached only with no newline and at most max_line bytes pending, so pending_ never grows
    // past max_line plus one read here.
    std::string buf(kReadSize, '\0');
    boost::system::error_code ec;
    std::size_t n = co_await pipe_.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
    if (ec || n == 0) eof_ = true;
    else pending_.append(buf.data(), n);
  }
}

void PipeReader::close() {
  boost::system::error_code ec;
  pipe_.close(ec);
  // pending_ is kept, so later reads still deliver what had arrived.
  eof_ = true;
}

asio::awaitable<std::string> read_pipe_to_end(asio::any_io_executor ex, int fd) {
  if (fd < 0) co_return std::string();
  PipeReader r(ex, fd);
  std::string all;
  while (auto chunk = co_await r.read_chunk(65536)) all += *chunk;
  // Converted once at the end, because a multi-byte character may be split between two chunks.
  co_return utf8_lossy(all);
}

}  // namespace tessaryn::process
