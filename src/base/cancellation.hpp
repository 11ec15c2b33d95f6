#pragma once
// CancellationToken: a shared, thread-safe flag with callbacks. Cancelling is
// idempotent; copies share one flag. Tasks wait on it with wait() or bind an
// Asio cancellation signal to it with bind_cancellation().
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>

namespace tessaryn {

class CancellationToken {
 public:
  // Removes its callback when destroyed (unless the token was cancelled first).
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept;
    ~Registration();
    void reset();

   private:
    friend class CancellationToken;
    struct State;
    Registration(std::weak_ptr<void> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    std::weak_ptr<void> state_;
    std::uint64_t id_ = 0;
  };

  CancellationToken();

  void cancel() const;
  bool is_cancelled() const;

  // Runs cb once when the token is cancelled; at once (on this thread) when it already is.
  [[nodiscard]] Registration on_cancel(std::function<void()> cb) const;

  // Completes when the token is cancelled.
  boost::asio::awaitable<void> wait() const;

  // Emits a terminal cancellation on signal (through ex) when the token is cancelled.
  [[nodiscard]] Registration bind_cancellation(boost::asio::any_io_executor ex,
                                               std::shared_ptr<boost::asio::cancellation_signal> signal) const;

  bool same_as(const CancellationToken& o) const { return state_ == o.state_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tessaryn
