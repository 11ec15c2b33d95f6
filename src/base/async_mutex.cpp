#include "base/async_mutex.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace tessaryn {

namespace asio = boost::asio;
using boost::system::error_code;

// A waiting lock() is its completion handler, kept until release() hands the
// lock over or the caller's cancellation takes it out of the queue. The hand
// over and the start of the wait meet under mutex_, so neither can miss the
// other, whichever thread each runs on.
struct AsyncMutex::Waiter {
  virtual ~Waiter() = default;
  // Resumes the waiting caller on its own executor.
  virtual void complete(error_code ec) = 0;
};

namespace {
template <class Handler>
struct WaiterOf : AsyncMutex::Waiter {
  explicit WaiterOf(Handler h) : handler(std::move(h)) {}
  void complete(error_code ec) override {
    auto ex = asio::get_associated_executor(handler);
    asio::post(ex, [h = std::move(handler), ec]() mutable { std::move(h)(ec); });
  }
  Handler handler;
};
}  // namespace

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  {
    std::lock_guard lk(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
  }
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void(error_code)>(
      [this](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        std::shared_ptr<Waiter> w = std::make_shared<WaiterOf<decltype(handler)>>(std::move(handler));
        std::unique_lock lk(mutex_);
        if (!locked_) {
          locked_ = true;  // freed since the first look
          lk.unlock();
          w->complete({});
          return;
        }
        waiters_.push_back(w);
        if (slot.is_connected()) {
          slot.assign([this, weak = std::weak_ptr<Waiter>(w)](asio::cancellation_type) {
            auto w = weak.lock();
            if (!w) return;
            {
              std::lock_guard lk(mutex_);
              auto it = std::find(waiters_.begin(), waiters_.end(), w);
              if (it == waiters_.end()) return;  // already handed the lock
              waiters_.erase(it);
            }
            w->complete(asio::error::operation_aborted);
          });
        }
      },
      asio::use_awaitable);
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
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lk(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = waiters_.front();
    waiters_.pop_front();  // the lock passes straight to the next waiter
  }
  next->complete({});
}

}  // namespace tessaryn
