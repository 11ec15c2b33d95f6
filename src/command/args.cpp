/*
 * Turns one member of a call's JSON payload into the C++ type that a command body asks for through
 * arg<T>. find locates the member, a convert specialization checks its kind and range, and a
 * mismatch leaves convert as std::invalid_argument. arg catches that and passes the reason to
 * fail, which adds the key and command name and throws ArgError. The container conversions reuse
 * the string conversion for their elements, and the channel conversion also asks the application
 * handle for a live channel.
 */
#include "command/args.hpp"

#include <fmt/format.h>

#include <limits>

namespace tessaryn::args_detail {

std::string describe(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return fmt::format("boolean `{}`", v.get_bool());
    case json::kind::int64: return fmt::format("integer `{}`", v.get_int64());
    case json::kind::uint64: return fmt::format("integer `{}`", v.get_uint64());
    case json::kind::double_: return fmt::format("floating point `{}`", v.get_double());
    // Serializing puts the string in quotes and escapes it, so the text abc reads as string "abc"
    // in the message.
    case json::kind::string: return fmt::format("string {}", json::serialize(v));
    case json::kind::array: return "sequence";
    case json::kind::object: return "map";
  }
  return "value";
}

namespace {
[[noreturn]] void type_error(const json::value& v, std::string_view expected) {
  throw std::invalid_argument(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

// Accepts only whole numbers stored as integers and never narrows silently: for u16, 70000 exceeds
// 65535 and is refused. A double such as 1.5 falls through to the type error.
template <class I>
I integer(const json::value& v, std::string_view name) {
  if (v.is_int64()) {
    auto x = v.get_int64();
    if constexpr (std::is_unsigned_v<I>) {
      // The sign is tested before the cast, because -1 cast to an unsigned 64-bit value would
      // become a huge number and be reported only by luck of the target's maximum.
      if (x < 0 || static_cast<std::uint64_t>(x) > std::numeric_limits<I>::max())
        throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected {}", x, name));
    } else if (x < std::numeric_limits<I>::min() || x > std::numeric_limits<I>::max()) {
      throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected {}", x, name));
    }
    return static_cast<I>(x);
  }
  if (v.is_uint64()) {
    auto x = v.get_uint64();
    // An unsigned value can only be too large, so one comparison is enough: 2^63 fits u64 but is
    // refused for i64, whose maximum is 2^63 - 1.
    if (x > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
      throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected {}", x, name));
    return static_cast<I>(x);
  }
  type_error(v, name);
}
}  // namespace

// A raw byte payload or a JSON value that is not an object has no members, so every key counts as
// missing: an optional argument becomes nullopt and a required one fails. The pointer refers into
// inv.payload and holds only while that payload is neither changed nor moved away.
const json::value* find(const Invoke& inv, std::string_view key) {
  const auto* v = std::get_if<json::value>(&inv.payload);
  if (!v || !v->is_object()) return nullptr;
  return v->get_object().if_contains(key);
}

void fail(const Invoke& inv, std::string_view key, std::string_view reason) {
  throw ArgError(fmt::format("invalid args `{}` for command `{}`: {}", key, inv.command, reason));
}

template <> std::string convert<std::string>(const json::value& v, const Invoke&) {
  if (!v.is_string()) type_error(v, "a string");
  return std::string(v.get_string());
}
template <> bool convert<bool>(const json::value& v, const Invoke&) {
  if (!v.is_bool()) type_error(v, "a boolean");
  return v.get_bool();
}
template <> std::uint16_t convert<std::uint16_t>(const json::value& v, const Invoke&) { return integer<std::uint16_t>(v, "u16"); }
template <> std::uint32_t convert<std::uint32_t>(const json::value& v, const Invoke&) { return integer<std::uint32_t>(v, "u32"); }
template <> std::uint64_t convert<std::uint64_t>(const json::value& v, const Invoke&) { return integer<std::uint64_t>(v, "u64"); }
template <> std::int32_t convert<std::int32_t>(const json::value& v, const Invoke&) { return integer<std::int32_t>(v, "i32"); }
template <> std::int64_t convert<std::int64_t>(const json::value& v, const Invoke&) { return integer<std::int64_t>(v, "i64"); }
// Integers are accepted too, since JSON writes a whole number such as 3 without a fraction.
template <> double convert<double>(const json::value& v, const Invoke&) {
  if (v.is_double()) return v.get_double();
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  type_error(v, "f64");
}
template <> json::value convert<json::value>(const json::value& v, const Invoke&) { return v; }
template <> json::object convert<json::object>(const json::value& v, const Invoke&) {
  if (!v.is_object()) type_error(v, "a map");
  return v.get_object();
}
template <> json::array convert<json::array>(const json::value& v, const Invoke&) {
  if (!v.is_array()) type_error(v, "a sequence");
  return v.get_array();
}
// One element that is not a string, null included, rejects the whole argument; no partial list
// reaches the body.
template <> std::vector<std::string> convert<std::vector<std::string>>(const json::value& v, const Invoke& inv) {
  if (!v.is_array()) type_error(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.get_array().size());
  for (const auto& e : v.get_array()) out.push_back(convert<std::string>(e, inv));
  return out;
}
template <> std::map<std::string, std::string> convert<std::map<std::string, std::string>>(const json::value& v,
                                                                                         const Invoke& inv) {
  if (!v.is_object()) type_error(v, "a map");
  std::map<std::string, std::string> out;
  for (const auto& kv : v.get_object()) out.emplace(std::string(kv.key()), convert<std::string>(kv.value(), inv));
  return out;
}
// Reads "__CHANNEL__:42" by dropping the prefix and building the id digit by digit, 0 to 4 to 42.
// The id is looked up among the channels of the calling window.
template <> ChannelPtr convert<ChannelPtr>(const json::value& v, const Invoke& inv) {
  if (!v.is_string()) type_error(v, "a string");
  std::string_view s = v.get_string();
  if (!s.starts_with(channel_prefix)) throw std::invalid_argument(fmt::format("invalid channel value `{}`", s));
  std::uint64_t id = 0;
  auto digits = s.substr(channel_prefix.size());
  if (digits.empty()) throw std::invalid_argument(fmt::format("invalid channel value `{}`", s));
  for (char c : digits) {
    if (c < '0' || c > '9') throw std::invalid_argument(fmt::format("invalid channel value `{}`", s));
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // An invoke without an application handle and a page that has gone end the same way, so a body
  // never receives a null channel.
  ChannelPtr ch = inv.app ? inv.app->channel(inv.window_label, id) : nullptr;
  if (!ch) throw std::invalid_argument(fmt::format("channel {} is not available", id));
  return ch;
}

}  // namespace tessaryn::args_detail
