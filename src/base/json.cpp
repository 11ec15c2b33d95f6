#include "base/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tessaryn {

namespace {
void write_string(std::string_view s, std::string& out) {
  out += json::serialize(json::string_view(s.data(), s.size()));
}
}  // namespace

void write_double(double d, std::string& out) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // The shortest digits that read back to the same double, as d.ddde[+-]x.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  int exp10 = std::stoi(std::string(sci.substr(e + 1)));
  if (!mantissa.empty() && mantissa[0] == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // The value is 0.digits x 10^point.
  int point = exp10 + 1;
  int len = static_cast<int>(digits.size());
  if (point > -5 && point <= 16) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out += digits;
    } else if (point >= len) {
      out += digits;
      out.append(static_cast<size_t>(point - len), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<size_t>(point));
      out += '.';
      out.append(digits, static_cast<size_t>(point));
    }
    return;
  }
  out += digits[0];
  if (len > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += std::to_string(point - 1);
}

namespace {
void write_value(const json::value& v, std::string& out, bool sorted) {
  switch (v.kind()) {
    case json::kind::object: {
      const auto& obj = v.get_object();
      std::vector<const json::key_value_pair*> members;
      members.reserve(obj.size());
      for (const auto& kv : obj) members.push_back(&kv);
      if (sorted)
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) {
          return std::string_view(a->key()) < std::string_view(b->key());
        });
      out += '{';
      bool first = true;
      for (const auto* kv : members) {
        if (!first) out += ',';
        first = false;
        write_string(kv->key(), out);
        out += ':';
        write_value(kv->value(), out, sorted);
      }
      out += '}';
      return;
    }
    case json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.get_array()) {
        if (!first) out += ',';
        first = false;
        write_value(e, out, sorted);
      }
      out += ']';
      return;
    }
    case json::kind::double_:
      write_double(v.get_double(), out);
      return;
    default:
      out += json::serialize(v);
  }
}
}  // namespace

void write_sorted(const json::value& v, std::string& out) { write_value(v, out, true); }

std::string write_sorted(const json::value& v) {
  std::string out;
  write_sorted(v, out);
  return out;
}

std::string write_json(const json::value& v) {
  std::string out;
  write_value(v, out, false);
  return out;
}

}  // namespace tessaryn
