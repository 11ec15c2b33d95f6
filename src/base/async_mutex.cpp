#include "base/async_mutex.hpp"

#include <functional>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaryn {

namespace asio = boost::asio;

// The parked coroutine's completion handler, type-erased.
using Completion = std::function<void(boost::system::error_code)>;

// A coroutine waiting for the lock. Its completion is parked here until the
// lock passes to it; a lock passed before the coroutine parked completes it at
// once, so no hand-over is lost between threads.
struct AsyncMutex::Waiter {
  asio::any_io_executor ex;       // the waiting coroutine's
  Completion completion;          // under AsyncMutex::mutex_
  asio::cancellation_slot slot;   // under AsyncMutex::mutex_
  bool granted = false;           // under AsyncMutex::mutex_
};

namespace {
// Completes a parked wait on its own executor, after leaving its
// cancellation slot.
void finish(const asio::any_io_executor& ex, Completion completion, asio::cancellation_slot slot,
            boost::system::error_code ec) {
  asio::post(ex, [completion = std::move(completion), slot, ec]() mutable {
    if (slot.is_connected()) slot.clear();
    completion(ec);
  });
}
}  // namespace

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  auto w = std::make_shared<Waiter>();
  w->ex = co_await asio::this_coro::executor;
  {
    std::lock_guard lk(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    waiters_.push_back(w);
  }
  boost::system::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [this, w](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto held = std::make_shared<decltype(handler)>(std::move(handler));
        Completion completion = [held](boost::system::error_code ec) { std::move(*held)(ec); };
        std::unique_lock lk(mutex_);
        if (w->granted) {
          lk.unlock();
          return finish(w->ex, std::move(completion), {}, {});
        }
        w->completion = std::move(completion);
        if (!slot.is_connected()) return;
        w->slot = slot;
        slot.assign([this, w](asio::cancellation_type) {
          // Cancelled while waiting: leave the queue.
          std::unique_lock lk(mutex_);
          if (w->granted || !w->completion) return;
          std::erase(waiters_, w);
          Completion c = std::move(w->completion);
          w->completion = nullptr;
          auto s = std::exchange(w->slot, {});
          lk.unlock();
          finish(w->ex, std::move(c), s, asio::error::operation_aborted);
        });
      },
      token);
  if (ec) throw boost::system::system_error(ec);
  co_return Guard(this);
}

bool AsyncMutex::try_lock_into(Guard& g) {
  std::lock_guard lk(mutex_);
  if (locked_) return false;
  locked_ = true;
  g = Guard(this);
  return true;
}

void AsyncMutex::release() {
  Completion completion;
  asio::cancellation_slot slot;
  asio::any_io_executor ex;
  {
    std::lock_guard lk(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    auto next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;  // the lock passes straight to the next waiter
    completion = std::move(next->completion);
    next->completion = nullptr;
    slot = std::exchange(next->slot, {});
    ex = next->ex;
  }
  // Empty when the waiter has not parked yet: it sees the grant when it does.
  if (completion) finish(ex, std::move(completion), slot, {});
}

}  // namespace tessaryn
