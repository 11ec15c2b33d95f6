/*
 * Keeps one process-wide count of the bytes held by all leases. hold() sets a lease's total
 * instead of adding to it, and release() gives the whole share back.
 */
#include "platform/net/body_buffer.hpp"

#include <fmt/format.h>

#include <atomic>

#include "base/text.hpp"
#include "base/timings.hpp"

namespace tessaryn::net {

namespace {
std::atomic<std::size_t> bodies_held{0};
}

bool BodyBudget::Lease::hold(std::size_t n) {
  if (n <= held_) {
    bodies_held.fetch_sub(held_ - n, std::memory_order_relaxed);
    held_ = n;
    return true;
  }
  const std::size_t more = n - held_, budget = timings().api_bodies_budget;
  std::size_t now = bodies_held.load(std::memory_order_relaxed);
  do {
    // Subtracting avoids overflow in the sum: with a budget of 100 and 90 in use, a lease going
    // from 10 to 25 needs 15 more and is refused.
    if (now > budget || more > budget - now) return false;
  } while (!bodies_held.compare_exchange_weak(now, now + more, std::memory_order_relaxed));
  held_ = n;
  return true;
}

void BodyBudget::Lease::release() {
  if (held_) bodies_held.fetch_sub(std::exchange(held_, 0), std::memory_order_relaxed);
}

std::size_t BodyBudget::in_use() { return bodies_held.load(std::memory_order_relaxed); }

std::string BodyBudget::refusal() {
  return fmt::format("answer too large: the answers being read at once would hold more than {}",
                     byte_size_text(timings().api_bodies_budget));
}

}  // namespace tessaryn::net
