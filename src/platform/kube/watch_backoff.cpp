/*
 * Yields growing retry delays: next() hands out the current base plus a random share of it and
 * doubles the base for the following call.
 */
#include "platform/kube/watch_backoff.hpp"

#include "base/timings.hpp"

namespace tessaryn {

WatchBackoff::WatchBackoff(std::uint64_t seed, Clock clock)
    : rng_(seed), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      base_(timings().watch_backoff_initial) {}

void WatchBackoff::reset() {
  base_ = timings().watch_backoff_initial;
  last_.reset();
}

std::chrono::milliseconds WatchBackoff::next() {
  auto now = clock_();
  if (last_ && now - *last_ > timings().watch_backoff_reset_after) base_ = timings().watch_backoff_initial;
  last_ = now;
  auto base = base_;
  base_ = std::min(base_ * 2, timings().watch_backoff_max);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  // The factor stays below 1, so a base of 500 ms gives 500 to 999 ms.
  return base + std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(base.count()) * jitter(rng_)));
}

}  // namespace tessaryn
