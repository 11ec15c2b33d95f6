/*
 * Waiters that share a memo take turns by its due time: one that finds it in the future sleeps
 * until then or until notified, one that finds it reached runs the probe, and one that finds it
 * cleared returns.
 */
#include "k8s/exec_retry.hpp"

#include "base/timings.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr const char* kLockText = "could not lock exec_retry_at";
}  // namespace

boost::asio::awaitable<void> wait_for_exec_retry(ExecRetryMemo& memo, const ExecProbe& probe) {
  {
    auto at = memo.exec_retry_at.lock(kLockText);
    if (!*at) *at = SteadyClock::now() + timings().exec_retry_first_probe;
  }
  for (;;) {
    auto ticket = memo.retry.ticket();
    std::optional<SteadyClock::time_point> due;
    {
      auto at = memo.exec_retry_at.lock(kLockText);
      if (!*at) co_return;
      auto now = SteadyClock::now();
      // The check and the move to a later time share one lock, so two waiters cannot both claim
      // the same due time.
      if (**at > now) {
        due = **at;
      } else {
        *at = now + timings().exec_retry_interval;
      }
    }
    if (due) {
      co_await memo.retry.wait(ticket, *due);
      continue;
    }
    std::uint16_t code = co_await probe();
    if (code == kCodeCredentialPlugin) {
      *memo.exec_retry_at.lock(kLockText) = SteadyClock::now() + timings().exec_retry_interval;
      continue;
    }
    // Cleared before the notification, so that woken waiters find it empty and return.
    memo.exec_retry_at.lock(kLockText)->reset();
    memo.retry.notify_all();
    co_return;
  }
}

}  // namespace tessaryn
