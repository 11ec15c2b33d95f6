#pragma once
// The argument reader of command bodies: each body reads its own arguments by
// camelCase key. A missing or malformed argument rejects the call with
// "invalid args `{key}` for command `{command}`: {reason}" before the body runs.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.hpp"

namespace tessaryn {

class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace args_detail {
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type { using type = T; };

// Converts one present value; throws std::invalid_argument with the reason.
template <class T> T convert(const json::value& v, const Invoke& inv);

const json::value* find(const Invoke& inv, std::string_view key);
// How a value is named in type errors ("integer `5`", "sequence").
std::string describe(const json::value& v);
[[noreturn]] void fail(const Invoke& inv, std::string_view key, std::string_view reason);
}  // namespace args_detail

// The text a channel argument carries: "__CHANNEL__:{id}".
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

template <class T>
T arg(const Invoke& inv, std::string_view key) {
  const json::value* v = args_detail::find(inv, key);
  if constexpr (args_detail::is_optional<T>::value) {
    if (!v || v->is_null()) return std::nullopt;
    try {
      return args_detail::convert<typename args_detail::is_optional<T>::type>(*v, inv);
    } catch (const std::invalid_argument& e) {
      args_detail::fail(inv, key, e.what());
    }
  } else {
    if (!v) args_detail::fail(inv, key, "command " + inv.command + " missing required key " + std::string(key));
    try {
      return args_detail::convert<T>(*v, inv);
    } catch (const std::invalid_argument& e) {
      args_detail::fail(inv, key, e.what());
    }
  }
}

}  // namespace tessaryn
