/*
 * Turns JSON records of the metrics API into pod and node structs and writes them back as JSON.
 * read_pod_metrics and read_node_metrics locate the fields with record_fields and hand each one to
 * a reader for its kind, which throws MetricsReadError on a value of the wrong shape, so a caller
 * gets a whole record or none. Usage quantities stay as text in both directions, while times and
 * durations are parsed on the way in and written in one fixed form on the way out. Metadata is
 * kept as a JSON object that read_object_meta has checked and reduced to the standard fields.
 */
#include "k8s/metrics_records.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "command/args.hpp"
#include "platform/kube/exec_plugin.hpp"

namespace tessaryn {

namespace {
[[noreturn]] void invalid_type(const json::value& v, std::string_view expected) {
  throw MetricsReadError(fmt::format("invalid type: {}, expected {}", args_detail::describe(v), expected));
}

// A null counts as an absent field, so read_object_meta leaves it out of its result instead of
// rejecting it.
const json::value* member(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && !v->is_null() ? v : nullptr;
}

MetricsTime read_time(const json::value& v) {
  std::string text = read_text(v);
  auto t = kube::parse_rfc3339(text);
  if (!t) throw MetricsReadError(fmt::format("input is not an RFC 3339 date-time: '{}'", text));
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(*t);
}

// Rewrites a metadata time in the form of time_text, which has whole seconds, so a fraction of a
// second is lost.
std::string metadata_time(const json::value& v) { return time_text(read_time(v)); }

json::object string_map(const json::value& v) {
  if (!v.is_object()) invalid_type(v, "a map");
  json::object out;
  out.reserve(v.get_object().size());
  for (const auto& kv : v.get_object()) out.emplace(kv.key(), read_text(kv.value()));
  return out;
}

// Checks every element up front, which is what lets read_object_meta call get_object on the
// entries. The result is a copy, so changing it leaves the input alone.
json::array objects(const json::value& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  for (const auto& e : v.get_array())
    if (!e.is_object()) invalid_type(e, "a map");
  return v.get_array();
}

// Accepts either integer kind of the JSON library as long as the value fits; a number held as a
// double is refused, even 3.0.
std::int64_t integer(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v.get_uint64());
  invalid_type(v, "i64");
}

Usage read_usage(const json::value& v) {
  auto f = record_fields(v, "Usage", {"cpu", "memory"});
  return Usage{read_text(*f[0]), read_text(*f[1])};
}

Container read_container(const json::value& v) {
  auto f = record_fields(v, "Container", {"name", "usage"});
  return Container{read_text(*f[0]), read_usage(*f[1])};
}

// Digits of a fraction of `width` places, trailing zeros removed.
std::string fraction(std::uint64_t value, int width) {
  // Padding keeps the place value: 50 at width 3 becomes "050" and then "05", where bare digits
  // would turn .050 into .5. Zero would leave an empty text, so magnitude_text calls this for a
  // nonzero remainder only.
  std::string digits = fmt::format("{:0{}}", value, width);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

// Picks the largest of s, ms, µs and ns that has a nonzero whole part, and never minutes or hours:
// 90 seconds is "90s", 1050000 ns is "1.05ms" and zero is "0ns".
std::string magnitude_text(std::uint64_t ns) {
  std::uint64_t s = ns / 1'000'000'000, n = ns % 1'000'000'000;
  if (s > 0) return n > 0 ? fmt::format("{}.{}s", s, fraction(n, 9)) : fmt::format("{}s", s);
  if (n >= 1'000'000)
    return n % 1'000'000 ? fmt::format("{}.{}ms", n / 1'000'000, fraction(n % 1'000'000, 6))
                         : fmt::format("{}ms", n / 1'000'000);
  if (n >= 1'000)
    return n % 1'000 ? fmt::format("{}.{}\u00b5s", n / 1'000, fraction(n % 1'000, 3)) : fmt::format("{}\u00b5s", n / 1'000);
  return fmt::format("{}ns", n);
}

// Go's units; both micro signs (U+00B5 and U+03BC) read as microseconds.
std::optional<std::uint64_t> unit_factor(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 8> kUnits{{
      {"ns", 1},
      {"us", 1'000},
      {"\u00b5s", 1'000},
      {"\u03bcs", 1'000},
      {"ms", 1'000'000},
      {"s", 1'000'000'000},
      {"m", 60'000'000'000},
      {"h", 3'600'000'000'000},
  }};
  for (auto [name, factor] : kUnits)
    if (name == unit) return factor;
  return std::nullopt;
}

// Go's duration grammar; nanoseconds, or none.
std::optional<std::int64_t> parse_go_duration(std::string_view s) {
  // 2^63 is one more than the largest signed value. It is let through as a magnitude so that the
  // lowest int64 can be built from it; the sign decides at the end.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A zero may go without a unit in this form; "5" falls through to the unit lookup and fails
  // there on an empty unit.
  if (s == "0") return 0;
  if (s.empty()) return std::nullopt;
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!ascii_digit(s[0]) && s[0] != '.') return std::nullopt;
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && ascii_digit(s[i]); ++i) {
      // Tested before multiplying, so that whole * 10 plus a digit stays within 64 unsigned bits.
      if (whole > kLimit / 10) return std::nullopt;
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > kLimit) return std::nullopt;
    }
    bool had_whole = i > 0;
    std::uint64_t frac = 0;
    double scale = 1;
    bool had_frac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      bool saturated = false;
      for (; i < s.size() && ascii_digit(s[i]); ++i) {
        had_frac = true;
        if (saturated || frac > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
          saturated = true;  // further digits are below any unit's resolution
          continue;
        }
        frac = frac * 10 + static_cast<std::uint64_t>(s[i] - '0');
        scale *= 10;
      }
    }
    // A point needs a digit on at least one side: "1.s" and ".5s" pass, ".s" does not.
    if (!had_whole && !had_frac) return std::nullopt;
    // The unit runs to the next digit or point, so "1h30m" is read as 1 h in this round and 30 m
    // in the next, 5400 seconds together.
    std::size_t unit_start = i;
    while (i < s.size() && s[i] != '.' && !ascii_digit(s[i])) ++i;
    auto factor = unit_factor(s.substr(unit_start, i - unit_start));
    if (!factor) return std::nullopt;
    // Dividing the limit instead of multiplying first keeps the product below from wrapping.
    if (whole > kLimit / *factor) return std::nullopt;
    std::uint64_t value = whole * *factor;
    if (frac > 0) {
      // For "1.5s" frac is 5 and scale is 10, so 5 * (10^9 / 10) adds 500000000 ns. The cast cuts
      // off what is below a nanosecond.
      value += static_cast<std::uint64_t>(static_cast<double>(frac) * (static_cast<double>(*factor) / scale));
      if (value > kLimit) return std::nullopt;
    }
    total += value;
    if (total > kLimit) return std::nullopt;
    s.remove_prefix(i);
  }
  // 2^63 cannot be negated as a signed value, so the lowest int64 is returned by name; with a
  // positive sign the same magnitude does not fit and gives none.
  if (negative) return total == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(total);
  if (total == kLimit) return std::nullopt;
  return static_cast<std::int64_t>(total);
}
}  // namespace

// Finds a record's fields in either of two forms and returns them in the order of `fields`. An
// array is matched by position and must have exactly that length, so the order a caller passes is
// part of the input format; an object is matched by name, and unknown names are ignored. No
// returned pointer is null, though one may point at a JSON null, which the field's reader then has
// to judge. The pointers reach into v and last only as long as it does.
std::vector<const json::value*> record_fields(const json::value& v, std::string_view record,
                                              std::initializer_list<std::string_view> fields) {
  std::vector<const json::value*> out(fields.size(), nullptr);
  if (v.is_array()) {
    const auto& a = v.get_array();
    if (a.size() < fields.size())
      throw MetricsReadError(
          fmt::format("invalid length {}, expected struct {} with {} elements", a.size(), record, fields.size()));
    if (a.size() > fields.size())
      throw MetricsReadError(fmt::format("invalid length {}, expected fewer elements in array", a.size()));
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = &a[i];
    return out;
  }
  if (!v.is_object()) invalid_type(v, fmt::format("struct {}", record));
  for (const auto& kv : v.get_object()) {
    std::size_t i = 0;
    for (auto name : fields) {
      if (name == kv.key()) {
        if (out[i]) throw MetricsReadError(fmt::format("duplicate field `{}`", name));
        out[i] = &kv.value();
        break;
      }
      ++i;
    }
  }
  std::size_t i = 0;
  for (auto name : fields)
    if (!out[i++]) throw MetricsReadError(fmt::format("missing field `{}`", name));
  return out;
}

std::string read_text(const json::value& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return std::string(v.get_string());
}

json::object read_object_meta(const json::value& v) {
  if (!v.is_object()) invalid_type(v, "struct ObjectMeta");
  const auto& in = v.get_object();
  json::object out;
  // The standard fields under their JSON names, in the order they are written.
  for (std::string_view key : {"annotations", "creationTimestamp", "deletionGracePeriodSeconds", "deletionTimestamp",
                               "finalizers", "generateName", "generation", "labels", "managedFields", "name",
                               "namespace", "ownerReferences", "resourceVersion", "selfLink", "uid"}) {
    // Walking the fixed key list rather than the input means that other fields are dropped without
    // an error.
    const json::value* m = member(in, key);
    if (!m) continue;
    if (key == "annotations" || key == "labels") {
      out.emplace(key, string_map(*m));
    } else if (key == "creationTimestamp" || key == "deletionTimestamp") {
      out.emplace(key, metadata_time(*m));
    } else if (key == "deletionGracePeriodSeconds" || key == "generation") {
      out.emplace(key, integer(*m));
    } else if (key == "finalizers") {
      if (!m->is_array()) invalid_type(*m, "a sequence");
      json::array names;
      for (const auto& f : m->get_array()) names.emplace_back(read_text(f));
      out.emplace(key, std::move(names));
    } else if (key == "ownerReferences") {
      out.emplace(key, objects(*m));
    } else if (key == "managedFields") {
      // Only the time of an entry is checked and rewritten; its other members pass through as they
      // came, as do owner references.
      json::array entries = objects(*m);
      for (auto& e : entries)
        if (auto* t = e.get_object().if_contains("time"); t && !t->is_null()) *t = json::string(metadata_time(*t));
      out.emplace(key, std::move(entries));
    } else {
      out.emplace(key, read_text(*m));
    }
  }
  return out;
}

std::chrono::nanoseconds deserialize_go_duration(const json::value& v) {
  std::string text = read_text(v);
  auto ns = parse_go_duration(text);
  if (!ns) throw MetricsReadError(fmt::format("invalid duration: '{}'", text));
  return std::chrono::nanoseconds(*ns);
}

PodMetrics read_pod_metrics(const json::value& v) {
  // The positions count for the array form: containers come second here, while a node record has
  // its usage last.
  auto f = record_fields(v, "PodMetrics", {"metadata", "containers", "timestamp", "window"});
  PodMetrics p;
  p.metadata = read_object_meta(*f[0]);
  if (!f[1]->is_array()) invalid_type(*f[1], "a sequence");
  p.containers.reserve(f[1]->get_array().size());
  for (const auto& c : f[1]->get_array()) p.containers.push_back(read_container(c));
  p.timestamp = read_time(*f[2]);
  p.window = deserialize_go_duration(*f[3]);
  return p;
}

NodeMetrics read_node_metrics(const json::value& v) {
  auto f = record_fields(v, "NodeMetrics", {"metadata", "timestamp", "window", "usage"});
  NodeMetrics n;
  n.metadata = read_object_meta(*f[0]);
  n.timestamp = read_time(*f[1]);
  n.window = deserialize_go_duration(*f[2]);
  n.usage = read_usage(*f[3]);
  return n;
}

std::string duration_text(std::chrono::nanoseconds span) {
  std::int64_t ns = span.count();
  if (ns >= 0) return magnitude_text(static_cast<std::uint64_t>(ns));
  // Subtracting from an unsigned zero gives the magnitude of the lowest int64 too, where negating
  // ns itself would overflow.
  return "-" + magnitude_text(std::uint64_t{0} - static_cast<std::uint64_t>(ns));
}

std::string time_text(MetricsTime t) {
  using namespace std::chrono;
  // floor goes to the earlier day for times before 1970, where a truncating cast would go to the
  // later one: half a second before the epoch is 1969-12-31 with 86399.5 seconds left, written as
  // 23:59:59.
  auto day = floor<days>(t);
  year_month_day date{day};
  hh_mm_ss<seconds> clock{floor<seconds>(t - day)};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

json::object serialize_usage(const Usage& u) { return {{"cpu", u.cpu}, {"memory", u.memory}}; }

// The window is spelled anew from its nanoseconds, so "1m0s" in the input comes back as "60s", and
// the timestamp loses any fraction of a second.
json::object write_pod_metrics(const PodMetrics& p) {
  json::array containers;
  containers.reserve(p.containers.size());
  for (const auto& c : p.containers) containers.push_back(json::object{{"name", c.name}, {"usage", serialize_usage(c.usage)}});
  return {{"metadata", p.metadata},
          {"containers", std::move(containers)},
          {"timestamp", time_text(p.timestamp)},
          {"window", duration_text(p.window)}};
}

json::object write_node_metrics(const NodeMetrics& n) {
  return {{"metadata", n.metadata},
          {"timestamp", time_text(n.timestamp)},
          {"window", duration_text(n.window)},
          {"usage", serialize_usage(n.usage)}};
}

}  // namespace tessaryn
