#pragma once
// Reading the arguments of facility commands; a missing or mistyped one is a
// refusal (std::runtime_error) that names it.
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::facilities {

inline std::string text_arg(const json::object& args, std::string_view key) {
  const json::value* v = args.if_contains(key);
  if (!v || !v->is_string()) throw std::runtime_error(fmt::format("missing text argument {}", key));
  return std::string(v->get_string());
}

}  // namespace tessaryn::facilities
