#include "base/json.hpp"

#include <algorithm>
#include <vector>

namespace tessaryn {

namespace {
void write_string(std::string_view s, std::string& out) {
  out += json::serialize(json::string_view(s.data(), s.size()));
}
}  // namespace

void write_sorted(const json::value& v, std::string& out) {
  switch (v.kind()) {
    case json::kind::object: {
      const auto& obj = v.get_object();
      std::vector<const json::key_value_pair*> members;
      members.reserve(obj.size());
      for (const auto& kv : obj) members.push_back(&kv);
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
        write_sorted(kv->value(), out);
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
        write_sorted(e, out);
      }
      out += ']';
      return;
    }
    default:
      out += json::serialize(v);
  }
}

std::string write_sorted(const json::value& v) {
  std::string out;
  write_sorted(v, out);
  return out;
}

std::string write_json(const json::value& v) { return json::serialize(v); }

}  // namespace tessaryn
