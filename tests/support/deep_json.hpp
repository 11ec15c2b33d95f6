#pragma once
#include <cstddef>
#include <string>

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

}  // namespace tessaryn::testing
