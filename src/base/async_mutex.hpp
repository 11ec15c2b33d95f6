#pragma once
// An asynchronous mutex: lock() suspends the calling coroutine instead of
// blocking its thread, so it may be held across waits. Waiters are served in
// arrival order.
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <utility>
#include <memory>
#include <mutex>

namespace tessaryn {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (m_) std::exchange(m_, nullptr)->release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  boost::asio::awaitable<Guard> lock();
  // Takes the lock when it is free, without waiting.
  bool try_lock_into(Guard& g);

  struct Waiter;  // a caller waiting for the lock

 private:
  void release();

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace tessaryn
