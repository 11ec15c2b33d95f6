#include "base/notify.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaryn {

namespace asio = boost::asio;

Notify::Ticket Notify::ticket() const {
  std::lock_guard lk(mutex_);
  return generation_;
}

asio::awaitable<bool> Notify::wait(Ticket ticket, std::chrono::steady_clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex, deadline);
  std::list<std::shared_ptr<asio::steady_timer>>::iterator pos;
  bool queued = false;
  boost::system::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  // The check of the ticket, the queueing and the start of the wait happen
  // under one lock: notify_all() either came before (the wait ends at once)
  // or finds the wait begun, so its cancel cannot be lost.
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [&](auto handler) {
        std::lock_guard lk(mutex_);
        if (generation_ != ticket) timer->expires_at(asio::steady_timer::time_point::min());
        else {
          pos = waiters_.insert(waiters_.end(), timer);
          queued = true;
        }
        timer->async_wait(std::move(handler));
      },
      token);
  bool notified;
  {
    std::lock_guard lk(mutex_);
    notified = generation_ != ticket;
    if (!notified && queued) waiters_.erase(pos);
  }
  auto cs = co_await asio::this_coro::cancellation_state;
  if (!notified && cs.cancelled() != asio::cancellation_type::none) throw boost::system::system_error(asio::error::operation_aborted);
  co_return notified;
}

void Notify::notify_all() {
  std::list<std::shared_ptr<asio::steady_timer>> woken;
  {
    std::lock_guard lk(mutex_);
    ++generation_;
    woken.swap(waiters_);
  }
  for (auto& t : woken) asio::post(t->get_executor(), [t] { t->cancel(); });
}

}  // namespace tessaryn
