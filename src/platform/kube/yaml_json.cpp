/*
 * Converts a parsed YAML tree to JSON by recursion. One Converter carries the node count and the
 * reason for a refusal through the whole walk, and a nullopt from any depth ends it. Plain scalars
 * are tried as null, boolean, integer and float in that order, and stay text when nothing matches;
 * integers come before floats because bare digits fit both patterns.
 */
#include "platform/kube/yaml_json.hpp"

#include <re2/re2.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace tessaryn::kube {

namespace {

constexpr size_t kMaxDepth = 128;
constexpr size_t kMaxNodes = 1'000'000;

// yaml-cpp tags a plain scalar "?" and a quoted one "!", so quoted and explicitly tagged scalars
// both fail this test.
bool plain(const YAML::Node& n) { return n.Tag() == "?" || n.Tag().empty(); }

// "0x1F" gives 31 and "0o17" gives 15, while "017" is decimal 17. A sign is accepted on decimals
// only.
std::optional<json::value> integer(const std::string& s) {
  static const RE2 decimal(R"([-+]?[0-9]+)");
  static const RE2 octal(R"(0o[0-7]+)");
  static const RE2 hex(R"(0x[0-9a-fA-F]+)");
  int base;
  std::string digits = s;
  if (RE2::FullMatch(s, decimal)) base = 10;
  else if (RE2::FullMatch(s, octal)) { base = 8; digits = s.substr(2); }
  else if (RE2::FullMatch(s, hex)) { base = 16; digits = s.substr(2); }
  else return std::nullopt;
  errno = 0;
  char* end = nullptr;
  // strtoull would wrap "-1" round to a huge positive number, so negative values take the signed
  // path.
  if (base == 10 && s[0] == '-') {
    long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno != ERANGE) return json::value(static_cast<std::int64_t>(v));
  } else {
    unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    if (errno != ERANGE) {
      // Signed is preferred wherever the value fits; 9223372036854775808 is the first to become
      // unsigned.
      if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return json::value(static_cast<std::int64_t>(v));
      return json::value(static_cast<std::uint64_t>(v));
    }
  }
  return json::value(std::strtod(s.c_str(), nullptr));  // too large for an integer
}

std::optional<json::value> floating(const std::string& s) {
  static const RE2 number(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
  if (!RE2::FullMatch(s, number)) return std::nullopt;
  return json::value(std::strtod(s.c_str(), nullptr));
}

struct Converter {
  size_t nodes = 0;
  std::string reason;

  std::optional<json::value> convert(const YAML::Node& n, size_t depth) {
    // An aliased node counts again each time it is reached, so the limit bounds the expanded size.
    if (++nodes > kMaxNodes) {
      reason = "document expands into too many nodes";
      return std::nullopt;
    }
    // The root has depth 0, so depths 0 to 127 pass.
    if (depth >= kMaxDepth) {
      reason = "recursion limit exceeded";
      return std::nullopt;
    }
    switch (n.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: return json::value(nullptr);
      case YAML::NodeType::Scalar: return yaml_scalar_value(n);
      case YAML::NodeType::Sequence: {
        json::array a;
        for (const auto& e : n) {
          auto v = convert(e, depth + 1);
          if (!v) return std::nullopt;
          a.push_back(std::move(*v));
        }
        return json::value(std::move(a));
      }
      case YAML::NodeType::Map: {
        json::object o;
        for (const auto& kv : n) {
          // An entry whose key is a sequence, a map or null is left out together with its value.
          if (!kv.first.IsScalar()) continue;
          auto v = convert(kv.second, depth + 1);
          if (!v) return std::nullopt;
          o[kv.first.Scalar()] = std::move(*v);
        }
        return json::value(std::move(o));
      }
    }
    return json::value(nullptr);
  }
};

}  // namespace

bool yaml_is_null(const YAML::Node& n) {
  if (!n.IsDefined() || n.IsNull()) return true;
  if (!n.IsScalar() || !plain(n)) return false;
  const auto& s = n.Scalar();
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

json::value yaml_scalar_value(const YAML::Node& n) {
  const std::string& s = n.Scalar();
  // Comes first, so that a quoted "true" or "123" stays text.
  if (!plain(n)) return json::value(s);
  if (yaml_is_null(n)) return json::value(nullptr);
  if (s == "true" || s == "True" || s == "TRUE") return json::value(true);
  if (s == "false" || s == "False" || s == "FALSE") return json::value(false);
  if (auto v = integer(s)) return *v;
  if (auto v = floating(s)) return *v;
  return json::value(s);
}

std::optional<json::value> yaml_to_json(const YAML::Node& node, std::string* reason) {
  Converter c;
  auto v = c.convert(node, 0);
  if (!v && reason) *reason = c.reason;
  return v;
}

}  // namespace tessaryn::kube
