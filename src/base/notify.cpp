#include "base/notify.hpp"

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
  {
    std::lock_guard lk(mutex_);
    if (generation_ != ticket) co_return true;
    pos = waiters_.insert(waiters_.end(), timer);
  }
  boost::system::error_code ec;
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  bool notified;
  {
    std::lock_guard lk(mutex_);
    notified = generation_ != ticket;
    if (!notified) waiters_.erase(pos);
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
