#pragma once
// The bytes of a response body. Unlike a std::string it grows without writing
// zeros over the room it adds, so a body of many megabytes is written to
// memory once, by the read itself.
//
// What the bodies being read hold together is bounded across the process
// (BodyBudget): each reader counts the bytes it holds against one budget, and
// the one that would pass it fails instead of growing.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessaryn::net {

class BodyBudget {
 public:
  // A share of the budget, given back when it is dropped.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& o) noexcept : held_(std::exchange(o.held_, 0)) {}
    Lease& operator=(Lease&& o) noexcept {
      if (this != &o) {
        release();
        held_ = std::exchange(o.held_, 0);
      }
      return *this;
    }
    ~Lease() { release(); }
    // Holds n bytes in all from now on; false (and what was held still held)
    // when that would take the bodies past the budget.
    bool hold(std::size_t n);
    std::size_t held() const { return held_; }

   private:
    void release();
    std::size_t held_ = 0;
  };

  // What every lease holds now.
  static std::size_t in_use();
  // The failure's text for an answer refused because of the budget.
  static std::string refusal();
};

class BodyBuffer {
 public:
  BodyBuffer() = default;
  BodyBuffer(BodyBuffer&& o) noexcept
      : data_(std::move(o.data_)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)),
        lease_(std::move(o.lease_)) {}
  BodyBuffer& operator=(BodyBuffer&& o) noexcept {
    data_ = std::move(o.data_);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    lease_ = std::move(o.lease_);
    return *this;
  }
  explicit BodyBuffer(std::string_view text) { append(text); }

  const char* data() const { return data_.get(); }
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }
  std::string str() const { return std::string(view()); }

  // Room for at least n bytes in all, without initialising it.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
  }
  // Room for n more bytes at the end (growing by half at least, so that
  // reads of unknown length cost amortised constant copies); commit() then
  // counts what was written there.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void append(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    commit(s.size());
  }
  void truncate(std::size_t n) { size_ = std::min(size_, n); }
  // Drops the first n bytes, moving the rest to the front.
  void drop_front(std::size_t n) {
    n = std::min(n, size_);
    if (n == 0) return;
    if (n < size_) std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ -= n;
  }
  void clear() { size_ = 0; }

  // Counts n bytes of this buffer against the budget of the bodies being
  // read, for as long as the buffer lives; false when that would pass it.
  bool count(std::size_t n) { return lease_.hold(n); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  BodyBudget::Lease lease_;
};

}  // namespace tessaryn::net
