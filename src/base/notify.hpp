#pragma once
// A broadcast notification: notify_all() wakes every task waiting at that moment.
// A waiter takes a ticket first, so a notification raised after the ticket is not missed.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace tessaryn {

class Notify {
 public:
  using Ticket = std::uint64_t;
  Ticket ticket() const;
  // Returns when notified after the ticket was taken, or at the deadline; true when notified.
  boost::asio::awaitable<bool> wait(Ticket ticket, std::chrono::steady_clock::time_point deadline);
  void notify_all();

 private:
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::list<std::shared_ptr<boost::asio::steady_timer>> waiters_;
};

}  // namespace tessaryn
