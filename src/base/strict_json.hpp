#pragma once
// A strict reader of one JSON text: a key that occurs twice in one object and
// nesting of max_depth levels or more are refused, and nothing but JSON white
// space may follow the value.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace tessaryn {

struct StrictJsonError {
  std::string message;
};

std::variant<json::value, StrictJsonError> parse_strict_json(std::string_view text, std::size_t max_depth = 128);

}  // namespace tessaryn
