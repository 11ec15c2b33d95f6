#pragma once
// Guarded<T>: a value behind a plain lock. A holder that leaves by an exception
// marks the lock unusable; every later locker panics with the text it passes,
// which names the collection ("could not lock port_forwards").
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/panic.hpp"

namespace tessaryn {

template <class T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(Locked&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)),
          exceptions_(o.exceptions_) {}
    Locked& operator=(Locked&&) = delete;
    ~Locked() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    T& get() { return owner_->value_; }

   private:
    friend class Guarded;
    Locked(Guarded* owner, std::unique_lock<std::mutex> lk)
        : owner_(owner), lock_(std::move(lk)), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Locks, or panics with failure_text when an earlier holder left by a failure.
  Locked lock(const std::string& failure_text) {
    std::unique_lock lk(mutex_);
    if (poisoned_) {
      lk.unlock();
      panic(failure_text);
    }
    return Locked(this, std::move(lk));
  }

  // Locks, or nullopt when an earlier holder left by a failure (for callers
  // that answer with an error of their own instead of panicking).
  std::optional<Locked> lock_unless_poisoned() {
    std::unique_lock lk(mutex_);
    if (poisoned_) return std::nullopt;
    return Locked(this, std::move(lk));
  }

  bool poisoned() const {
    std::lock_guard lk(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace tessaryn
