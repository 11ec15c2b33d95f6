#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>

#include "base/json.hpp"

namespace tessaryn::testing {

// {"a":[{"a":[ ... null ... ]}]}: `levels` objects and arrays, one in the other.
inline std::string nested_json(std::size_t levels) {
  std::string open, close;
  for (std::size_t i = 0; i < levels; ++i) {
    open += i % 2 ? "[" : "{\"a\":";
    close += i % 2 ? ']' : '}';
  }
  return open + "null" + std::string(close.rbegin(), close.rend());
}

// The value of nested_json(levels), built from the inside out.
inline json::value nested_value(std::size_t levels) {
  json::value v;
  for (std::size_t i = levels; i-- > 0;) {
    json::value outer = i % 2 ? json::value(json::array()) : json::value(json::object());
    if (i % 2) outer.get_array().push_back(std::move(v));
    else outer.get_object()["a"] = std::move(v);
    v = std::move(outer);
  }
  return v;
}

// Runs fn on a thread with a stack of 256 KiB, which a recursion per level of
// a 10,000-level value overruns (the test then dies).
inline void on_small_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  int failed = pthread_create(&thread, &attr, body, &fn);
  pthread_attr_destroy(&attr);
  if (failed) throw std::system_error(failed, std::generic_category(), "pthread_create");
  pthread_join(thread, nullptr);
}

}  // namespace tessaryn::testing
