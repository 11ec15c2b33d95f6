/*
 * Moves bytes between a PTY master and the commands without tying up a thread. Reads run one after
 * another on a strand into a queue guarded by m_, stop when the queue reaches its limit, and start
 * again when drain empties it. Writes are queued on the same strand and go out one at a time.
 * Readers can wait for output through timers, which new output, the end of reading or release cuts
 * short. An object must be owned by a shared pointer before start, write or release, as their
 * handlers keep it alive.
 */
#include "terminal/session_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "base/logging.hpp"
#include "terminal/sessions.hpp"

namespace tessaryn::terminal {

namespace asio = boost::asio;

namespace {
FailurePtr failure_from(const boost::system::error_code& ec) {
  // Only system errors carry an errno value that can become an OS failure; others, such as Asio's
  // own eof, keep just their message.
  if (ec.category() == boost::system::system_category()) return make_os_failure(ec.value());
  auto f = std::make_shared<Failure>();
  f->kind = FailureKind::Io;
  f->message = ec.message();
  return f;
}

// The pty master reports the end of its output as EIO once no process holds the slave.
bool end_of_output(const boost::system::error_code& ec) {
  return ec == asio::error::eof ||
         (ec.category() == boost::system::system_category() && ec.value() == EIO);
}
}  // namespace

// The descriptor is built on strand_, so strand_ must be declared before it in the class. master_
// closes the descriptor; master_fd_ is only the number, kept for the resize and foreground group
// calls.
SessionIo::SessionIo(asio::any_io_executor ex, int master, std::string id, std::size_t output_limit)
    : strand_(asio::make_strand(ex)), master_(strand_, master), master_fd_(master), id_(std::move(id)),
      limit_(output_limit) {}

// on_end_ is set before the first read is posted, so even an immediate end of output finds it.
void SessionIo::start(std::function<void()> on_end) {
  on_end_ = std::move(on_end);
  asio::post(strand_, [self = shared_from_this()] { self->read_next(); });
}

void SessionIo::read_next() {
  master_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
    if (!ec) {
      bool full;
      std::vector<std::shared_ptr<asio::steady_timer>> waiters;
      {
        std::lock_guard lk(self->m_);
        self->queue_.append(self->buffer_.data(), n);
        // The limit is tested after the append, so the queue can pass it by less than one buffer:
        // with a limit of 100 and 90 queued, a read of 30 leaves 120 and pauses. No further read
        // is begun until drain posts one.
        full = self->queue_.size() >= self->limit_;
        self->paused_ = full;
        waiters = self->take_waiters(full);
      }
      self->output_cv_.notify_all();
      wake(std::move(waiters));
      if (!full) self->read_next();
      return;
    }
    bool released;
    std::vector<std::shared_ptr<asio::steady_timer>> waiters;
    {
      std::lock_guard lk(self->m_);
      // Set before the waiters are woken, so that a drain following the wake already reports the
      // output as closed.
      self->reader_ended_ = true;
      released = self->released_;
      waiters = self->take_waiters();
    }
    self->output_cv_.notify_all();
    wake(std::move(waiters));
    if (released || ec == asio::error::operation_aborted) {
      logging::debug(kLogTarget, "PTY: receiver dropped for session {}", self->id_);
    } else if (end_of_output(ec)) {
      logging::debug(kLogTarget, "PTY: reader EOF for session {}", self->id_);
      // Runs only at a true end of output: a release or a read error does not call it.
      if (self->on_end_) self->on_end_();
    } else {
      logging::error(kLogTarget, "PTY: error reading from session {}: {}", self->id_, failure_from(ec)->message);
    }
  });
}

SessionIo::Output SessionIo::drain() {
  Output out;
  bool resume = false;
  {
    std::lock_guard lk(m_);
    // The swap takes the whole queue at once, and closed is read under the same lock, so the two
    // belong to the same moment.
    out.bytes.swap(queue_);
    out.closed = reader_ended_ || released_;
    drained_full_ = paused_;
    // released_ is tested as well because a read finishing after release can set paused_ again,
    // and no read may be started then.
    resume = paused_ && !released_;
    paused_ = false;
  }
  if (resume) asio::post(strand_, [self = shared_from_this()] { self->read_next(); });
  return out;
}

std::size_t SessionIo::queued_bytes() const {
  std::lock_guard lk(m_);
  return queue_.size();
}

bool SessionIo::reading_paused() const {
  std::lock_guard lk(m_);
  return paused_;
}

bool SessionIo::wait_output(std::chrono::milliseconds limit) const {
  std::unique_lock lk(m_);
  // Blocks the calling thread, unlike output_or_timeout, and returns false if the limit passes
  // with the queue empty and reading still going on.
  return output_cv_.wait_for(lk, limit, [&] { return !queue_.empty() || reader_ended_; });
}

// Waits until at_least bytes are queued, reading ends, the session is released or the time runs
// out; the caller must look at the queue to learn which. The amount is kept between 1 and the
// limit: with a limit of 100, asking for 500 waits for 100.
asio::awaitable<void> SessionIo::output_or_timeout(std::chrono::milliseconds limit, std::size_t at_least) {
  auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, limit);
  // A full queue grows no more until it is drained.
  at_least = std::clamp<std::size_t>(at_least, 1, limit_);
  {
    std::lock_guard lk(m_);
    // The test and the enrolment share one lock, so output cannot arrive between them without
    // waking this wait.
    if (queue_.size() >= at_least || reader_ended_ || released_) co_return;
    waiters_.push_back({timer, at_least});
  }
  // A wake is posted to this executor, so it comes after the wait has begun.
  boost::system::error_code ec;
  // Expiry and cancellation both just end the wait; redirecting the error keeps a cancelled timer
  // from throwing.
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  std::lock_guard lk(m_);
  // After a timeout the entry is still listed and must go; after a wake it has already been taken
  // and nothing matches.
  std::erase_if(waiters_, [&](const Waiter& w) { return w.timer == timer; });
}

bool SessionIo::drained_full() const {
  std::lock_guard lk(m_);
  return drained_full_;
}

std::size_t SessionIo::waiting_reads() const {
  std::lock_guard lk(m_);
  return waiters_.size();
}

// The caller must hold m_. With 5 bytes queued, a waiter for 1 is taken and one for 100 stays,
// unless all is set. The timers are returned so that they can be woken outside the lock.
std::vector<std::shared_ptr<asio::steady_timer>> SessionIo::take_waiters(bool all) {
  std::vector<std::shared_ptr<asio::steady_timer>> done;
  std::erase_if(waiters_, [&](const Waiter& w) {
    if (!all && queue_.size() < w.at_least) return false;
    done.push_back(w.timer);
    return true;
  });
  return done;
}

void SessionIo::wake(std::vector<std::shared_ptr<asio::steady_timer>> waiters) {
  // A timer must not be used from two threads at once, so each is cancelled on its own executor.
  for (auto& timer : waiters) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
}

void SessionIo::write(std::string data, WriteDone done) {
  // writes_ and writing_ are touched only on the strand, so they need no lock, and data posted in
  // order is written in order.
  asio::post(strand_, [self = shared_from_this(), data = std::move(data), done = std::move(done)]() mutable {
    self->writes_.push_back({std::move(data), std::move(done)});
    if (!self->writing_) self->write_next();
  });
}

void SessionIo::write_next() {
  if (writes_.empty()) {
    writing_ = false;
    return;
  }
  // The front entry stays in the queue until its write completes, because the operation reads
  // straight from its data.
  writing_ = true;
  // A full terminal input waits in the reactor, holding no thread.
  asio::async_write(master_, asio::buffer(writes_.front().data),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      Pending done = std::move(self->writes_.front());
                      self->writes_.pop_front();
                      // The entry is off the queue before its callback runs. A failed write does
                      // not stop the queue: the next one is tried and gets its own result.
                      done.done(ec ? failure_from(ec) : nullptr);
                      self->write_next();
                    });
}

// The commands reach a session's I/O only while it is stored, and release it
// only after taking it out: the descriptor is open for resize and the
// foreground group.
FailurePtr SessionIo::resize(pty::WindowSize size) { return pty::resize(master_fd_, size); }

std::optional<pid_t> SessionIo::foreground_group() const { return pty::foreground_group(master_fd_); }

void SessionIo::release() {
  std::vector<std::shared_ptr<asio::steady_timer>> waiters;
  {
    std::lock_guard lk(m_);
    // Set under the lock before the close is posted, so the aborted read is logged as a dropped
    // receiver and not as an error.
    released_ = true;
    paused_ = false;
    waiters = take_waiters();
  }
  wake(std::move(waiters));
  // Closed on the strand, since reads and writes use the same descriptor there.
  asio::post(strand_, [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->master_.close(ignored);
  });
}

void watch_shell(asio::any_io_executor ex, std::shared_ptr<pty::Process> shell, std::string id,
                 std::function<void()> on_exit) {
  // The stream descriptor closes what it is given, so it gets a duplicate and the process object
  // keeps its own.
  int fd = ::fcntl(shell->pidfd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    logging::error(kLogTarget, "PTY: child watcher error for session {}: Failed waiting for child process: {}", id,
                   make_os_failure(errno)->message);
    return;
  }
  auto pidfd = std::make_shared<asio::posix::stream_descriptor>(ex, fd);
  // A pidfd becomes readable when its process ends. The handler holds the descriptor, which keeps
  // the wait alive, and the process, which it must reap; on_exit runs only after a successful
  // reap.
  pidfd->async_wait(asio::posix::stream_descriptor::wait_read,
                    [pidfd, shell = std::move(shell), id = std::move(id), on_exit = std::move(on_exit)](
                        boost::system::error_code ec) {
                      if (ec || !shell->reap()) {
                        logging::error(kLogTarget,
                                       "PTY: child watcher error for session {}: Failed waiting for child process: {}",
                                       id, ec ? failure_from(ec)->message : std::string("the process has not ended"));
                        return;
                      }
                      logging::debug(kLogTarget, "PTY: child exited for session {}", id);
                      on_exit();
                    });
}

}  // namespace tessaryn::terminal
