#pragma once
// A change of the timings table for one test, undone when it ends (also when
// an assertion ends it early).
#include <utility>

#include "base/timings.hpp"

namespace tessaryn::testing {

class ScopedTimings {
 public:
  template <class Change>
  explicit ScopedTimings(Change change) : saved_(timings()) {
    Timings t = saved_;
    change(t);
    set_timings(t);
  }
  ~ScopedTimings() { set_timings(saved_); }
  ScopedTimings(const ScopedTimings&) = delete;
  ScopedTimings& operator=(const ScopedTimings&) = delete;

 private:
  Timings saved_;
};

}  // namespace tessaryn::testing
