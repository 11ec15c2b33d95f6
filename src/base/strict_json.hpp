#pragma once
// A strict reader of one JSON text: a key that occurs twice in one object and
// nesting of max_depth levels or more are refused, and nothing but JSON white
// space may follow the value. Numbers with a fraction or an exponent are read
// with std::from_chars, correctly rounded, so that they keep their digits when
// written again.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace tessaryn {

struct StrictJsonError {
  std::string message;
};

// For texts that others write (log lines), a repeated key may be let through:
// its last value is kept.
enum class RepeatedKeys { Refuse, KeepLast };

std::variant<json::value, StrictJsonError> parse_strict_json(std::string_view text, std::size_t max_depth = 128,
                                                             RepeatedKeys repeated = RepeatedKeys::Refuse);

}  // namespace tessaryn
