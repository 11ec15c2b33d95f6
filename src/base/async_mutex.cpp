#include "base/async_mutex.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaryn {

namespace asio = boost::asio;

struct AsyncMutex::Waiter {
  explicit Waiter(asio::any_io_executor ex) : timer(ex, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  bool granted = false;  // under AsyncMutex::mutex_
};

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  auto ex = co_await asio::this_coro::executor;
  std::shared_ptr<Waiter> w;
  {
    std::lock_guard lk(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    w = std::make_shared<Waiter>(ex);
    waiters_.push_back(w);
  }
  for (;;) {
    boost::system::error_code ec;
    co_await w->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    std::lock_guard lk(mutex_);
    if (w->granted) co_return Guard(this);
    if (ec == asio::error::operation_aborted) {
      // Cancelled while waiting: leave the queue.
      std::erase(waiters_, w);
      throw boost::system::system_error(ec);
    }
  }
}

bool AsyncMutex::try_lock_into(Guard& g) {
  std::lock_guard lk(mutex_);
  if (locked_) return false;
  locked_ = true;
  g = Guard(this);
  return true;
}

void AsyncMutex::release() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lk(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;  // the lock passes straight to the next waiter
  }
  asio::post(next->timer.get_executor(), [next] { next->timer.cancel(); });
}

}  // namespace tessaryn
