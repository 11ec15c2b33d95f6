#pragma once
// Reading the fields of objects and of control requests.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::fakes {

// The text at the key; empty when absent or not a text.
inline std::string string_field(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// The whole number at the key, within [low, high]; `fallback` when absent;
// std::runtime_error naming the key otherwise.
inline std::int64_t int_field(const json::object& o, std::string_view key, std::int64_t low, std::int64_t high,
                              std::int64_t fallback) {
  auto* v = o.if_contains(key);
  if (!v) return fallback;
  std::optional<std::int64_t> n;
  if (v->is_int64()) n = v->as_int64();
  else if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(high)) n = static_cast<std::int64_t>(v->as_uint64());
  if (!n || *n < low || *n > high)
    throw std::runtime_error(std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
  return *n;
}

}  // namespace tessaryn::fakes
