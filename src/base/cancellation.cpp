/*
 * Copies of a token share one State, whose mutex guards the flag and the stored callbacks.
 * on_cancel() stores a callback there and returns a Registration that can take it out again;
 * cancel() sets the flag, empties the map and runs what it held. wait() and bind_cancellation()
 * build on on_cancel() and post their work to an executor, since cancel() may run on another
 * thread.
 */
#include "base/cancellation.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <mutex>
#include <vector>

namespace tessaryn {

struct CancellationToken::State {
  std::mutex mutex;
  bool cancelled = false;
  // Ids start at 1, so the 0 of an empty registration matches no callback.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;

  void remove(std::uint64_t id) {
    std::lock_guard lk(mutex);
    callbacks.erase(id);
  }
};

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    reset();
    state_ = std::move(o.state_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

CancellationToken::Registration::~Registration() { reset(); }

void CancellationToken::Registration::reset() {
  // The state is held weakly, so once the last token is gone there is nothing to remove. The cast
  // must name the type that on_cancel() put behind the weak_ptr<void>.
  if (auto s = state_.lock()) static_cast<CancellationToken::State*>(s.get())->remove(id_);
  state_.reset();
  id_ = 0;
}

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  std::map<std::uint64_t, std::function<void()>> callbacks;
  {
    std::lock_guard lk(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    // Swapped out under the lock but run after it is dropped, so a callback may use the token
    // again without deadlock. Resetting a registration after the swap no longer stops its
    // callback.
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, cb] : callbacks) cb();
}

bool CancellationToken::is_cancelled() const {
  std::lock_guard lk(state_->mutex);
  return state_->cancelled;
}

CancellationToken::Registration CancellationToken::on_cancel(std::function<void()> cb) const {
  std::unique_lock lk(state_->mutex);
  if (state_->cancelled) {
    lk.unlock();
    cb();
    return {};
  }
  auto id = state_->next_id++;
  state_->callbacks.emplace(id, std::move(cb));
  return Registration(std::weak_ptr<void>(std::shared_ptr<void>(state_)), id);
}

boost::asio::awaitable<void> CancellationToken::wait() const {
  auto ex = co_await boost::asio::this_coro::executor;
  auto timer = std::make_shared<boost::asio::steady_timer>(ex, boost::asio::steady_timer::time_point::max());
  // The timer is not thread-safe, so it is cancelled on ex. Sharing it lets the posted handler run
  // even after this coroutine has ended.
  auto reg = on_cancel([timer, ex] { boost::asio::post(ex, [timer] { timer->cancel(); }); });
  while (!is_cancelled()) {
    boost::system::error_code ec;
    co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (!ec) continue;  // not expected with a max deadline
    if (is_cancelled()) break;
    // Cancelled from outside (the awaiting operation itself): stop waiting.
    throw boost::system::system_error(ec);
  }
}

CancellationToken::Registration CancellationToken::bind_cancellation(
    boost::asio::any_io_executor ex, std::shared_ptr<boost::asio::cancellation_signal> signal) const {
  return on_cancel([ex, signal] {
    boost::asio::post(ex, [signal] { signal->emit(boost::asio::cancellation_type::terminal); });
  });
}

}  // namespace tessaryn
