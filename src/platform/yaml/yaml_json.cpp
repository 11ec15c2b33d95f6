#include "platform/yaml/yaml_json.hpp"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessaryn::yaml {

namespace {

bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 10 ? (c >= '0' && c <= '9')
              : base == 8 ? (c >= '0' && c <= '7')
                          : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

std::optional<json::value> integer(std::string_view s) {
  bool neg = false;
  std::string_view digits = s;
  int base = 10;
  if (s.starts_with("0o")) {
    base = 8;
    digits = s.substr(2);
  } else if (s.starts_with("0x")) {
    base = 16;
    digits = s.substr(2);
  } else {
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      neg = digits[0] == '-';
      digits = digits.substr(1);
    }
  }
  if (!all_digits(digits, base)) return std::nullopt;
  std::string d(digits);
  errno = 0;
  unsigned long long u = std::strtoull(d.c_str(), nullptr, base);
  if (errno == ERANGE) return json::value(std::strtod(std::string(s).c_str(), nullptr));
  if (neg) {
    if (u > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL)
      return json::value(-static_cast<double>(u));
    return json::value(u == static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL
                           ? std::numeric_limits<std::int64_t>::min()
                           : -static_cast<std::int64_t>(u));
  }
  if (u <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
    return json::value(static_cast<std::int64_t>(u));
  return json::value(static_cast<std::uint64_t>(u));
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool float_form(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (int_digits == 0 && !dot) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (!exp) return false;
  }
  return i == s.size();
}

json::value convert(const YAML::Node& n);

std::string key_text(const YAML::Node& k) {
  if (k.IsScalar()) return k.Scalar();
  if (k.IsNull()) return "null";
  YAML::Emitter e;
  e << YAML::Flow << k;
  return e.c_str();
}

json::value scalar(const YAML::Node& n) {
  const std::string& tag = n.Tag();
  const std::string& s = n.Scalar();
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return json::string(s);
  if (tag == "tag:yaml.org,2002:int") {
    if (auto v = integer(s)) return *v;
  } else if (tag == "tag:yaml.org,2002:float") {
    if (float_form(s)) return std::strtod(s.c_str(), nullptr);
  } else if (tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null") {
    return plain_scalar(s);
  }
  return plain_scalar(s);
}

json::value convert(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Null:
      return nullptr;
    case YAML::NodeType::Scalar:
      return scalar(n);
    case YAML::NodeType::Sequence: {
      json::array a;
      a.reserve(n.size());
      for (const auto& e : n) a.push_back(convert(e));
      return a;
    }
    case YAML::NodeType::Map: {
      json::object o;
      for (const auto& kv : n) o[key_text(kv.first)] = convert(kv.second);
      return o;
    }
    default:
      return nullptr;
  }
}

}  // namespace

json::value plain_scalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  if (auto v = integer(s)) return *v;
  if (float_form(s)) return std::strtod(std::string(s).c_str(), nullptr);
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t = t.substr(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") {
    // JSON has no infinity; such a value stays text.
    return json::string(s);
  }
  return json::string(s);
}

ParseResult parse_single_document(std::string_view text) {
  ParseResult r;
  try {
    auto docs = YAML::LoadAll(std::string(text));
    if (docs.size() > 1) {
      r.error = "deserializing from YAML containing more than one document is not supported";
      return r;
    }
    r.value = docs.empty() ? json::value(nullptr) : convert(docs[0]);
  } catch (const YAML::Exception& e) {
    r.error = e.what();
  }
  return r;
}

}  // namespace tessaryn::yaml
