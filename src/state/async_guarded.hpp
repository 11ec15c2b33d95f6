#pragma once
// A value behind an asynchronous lock.
#include "base/async_mutex.hpp"

namespace tessaryn {

// A value behind an asynchronous lock, which may be held across waits.
template <class T>
struct AsyncGuarded {
  AsyncMutex mutex;
  T value;
};

}  // namespace tessaryn
