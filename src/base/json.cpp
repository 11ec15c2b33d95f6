#include "base/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <vector>

namespace tessaryn {

namespace {
// As Boost.JSON's serializer writes a string: '"' and '\\' escaped, control
// characters as \b \t \n \f \r or \u00xx, every other byte as it is.
void write_string(std::string_view s, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default:
        out += "u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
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
template <class Int>
void write_integer(Int i, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void write_scalar(const json::value& v, std::string& out) {
  switch (v.kind()) {
    case json::kind::double_: return write_double(v.get_double(), out);
    case json::kind::int64: return write_integer(v.get_int64(), out);
    case json::kind::uint64: return write_integer(v.get_uint64(), out);
    case json::kind::string: return write_string(v.get_string(), out);
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; return;
    default: out += json::serialize(v);
  }
}

// One open array or object of the writer: its members in writing order and the
// next one to write. An explicit stack, so that the depth of a value costs heap,
// not the thread's stack.
struct Open {
  const json::array* array = nullptr;
  std::vector<const json::key_value_pair*> members;
  std::size_t next = 0;
  std::size_t size() const { return array ? array->size() : members.size(); }
};

class Writer {
 public:
  Writer(std::string& out, bool sorted) : out_(out), sorted_(sorted) {}

  // Writes v, or opens it when it is a container.
  void begin(const json::value& v) {
    if (const json::array* a = v.if_array()) open(*a);
    else if (const json::object* o = v.if_object()) open(*o);
    else write_scalar(v, out_);
  }
  void open(const json::array& a) {
    out_ += '[';
    stack_.push_back(Open{&a, {}, 0});
  }
  void open(const json::object& o) {
    out_ += '{';
    Open open;
    open.members.reserve(o.size());
    for (const auto& kv : o) open.members.push_back(&kv);
    if (sorted_)
      std::sort(open.members.begin(), open.members.end(), [](auto* a, auto* b) {
        return std::string_view(a->key()) < std::string_view(b->key());
      });
    stack_.push_back(std::move(open));
  }
  // Writes the rest of what is open.
  void finish() {
    while (!stack_.empty()) {
      Open& top = stack_.back();
      if (top.next == top.size()) {
        out_ += top.array ? ']' : '}';
        stack_.pop_back();
        continue;
      }
      if (top.next > 0) out_ += ',';
      std::size_t i = top.next++;
      if (top.array) {
        begin((*top.array)[i]);
      } else {
        const json::key_value_pair* kv = top.members[i];
        write_string(kv->key(), out_);
        out_ += ':';
        begin(kv->value());  // may grow the stack: top is not used after this
      }
    }
  }

 private:
  std::string& out_;
  bool sorted_;
  std::vector<Open> stack_;
};

template <class T>
std::string written(const T& v, bool sorted) {
  std::string out;
  Writer w(out, sorted);
  if constexpr (std::is_same_v<T, json::value>) w.begin(v);
  else w.open(v);
  w.finish();
  return out;
}
}  // namespace

void write_sorted(const json::value& v, std::string& out) {
  Writer w(out, true);
  w.begin(v);
  w.finish();
}

std::string write_sorted(const json::value& v) { return written(v, true); }
std::string write_sorted(const json::object& v) { return written(v, true); }
std::string write_sorted(const json::array& v) { return written(v, true); }
std::string write_json(const json::value& v) { return written(v, false); }
std::string write_json(const json::object& v) { return written(v, false); }
std::string write_json(const json::array& v) { return written(v, false); }

void release_json(json::value&& v) {
  // Containers are moved out of their parent before it dies, so every
  // destructor that runs finds no container below it.
  std::vector<json::value> work;
  auto take = [&](json::value& x) {
    if ((x.is_object() && !x.get_object().empty()) || (x.is_array() && !x.get_array().empty()))
      work.push_back(std::move(x));
  };
  take(v);
  v = nullptr;
  while (!work.empty()) {
    json::value cur = std::move(work.back());
    work.pop_back();
    if (json::object* o = cur.if_object())
      for (auto& kv : *o) take(kv.value());
    else if (json::array* a = cur.if_array())
      for (auto& e : *a) take(e);
  }
}

}  // namespace tessaryn
