#pragma once
// The records of the metrics API (metrics.k8s.io/v1beta1), read strictly from
// the list answer's items and written for the UI in their declared order.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tessaryn {

// A record that does not read; the text is the reason ("missing field `window`").
class MetricsReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using MetricsTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct Usage {
  std::string cpu;     // as the API sent it
  std::string memory;  // as the API sent it
};

struct Container {
  std::string name;
  Usage usage;
};

struct PodMetrics {
  json::object metadata;  // the standard fields that are set, already in their written form
  std::vector<Container> containers;
  MetricsTime timestamp;
  std::chrono::nanoseconds window{0};
};

struct NodeMetrics {
  json::object metadata;
  MetricsTime timestamp;
  std::chrono::nanoseconds window{0};
  Usage usage;
};

// The members of a record, in the order of `fields`: from an object (any
// order, other members skipped, each field exactly once) or from an array of
// exactly that many values. Throws MetricsReadError.
std::vector<const json::value*> record_fields(const json::value& v, std::string_view record,
                                              std::initializer_list<std::string_view> fields);
// The text of a string value; throws the invalid-type error otherwise.
std::string read_text(const json::value& v);

PodMetrics read_pod_metrics(const json::value& v);
NodeMetrics read_node_metrics(const json::value& v);
// Standard object metadata: the fields that are set, with their times rewritten.
json::object read_object_meta(const json::value& v);

// A Go duration ("1m30s", "250µs", "-1.5h") in nanoseconds; the value must be a
// string. Throws "invalid duration: '{}'" for a text that is none or lies
// beyond the 64-bit range.
std::chrono::nanoseconds deserialize_go_duration(const json::value& v);

// "90s", "1.5ms", "250µs", "0ns"; a negative span is "-" and its magnitude's text.
std::string duration_text(std::chrono::nanoseconds span);
// "%Y-%m-%dT%H:%M:%SZ", the fraction dropped.
std::string time_text(MetricsTime t);

json::object serialize_usage(const Usage& u);
json::object write_pod_metrics(const PodMetrics& p);
json::object write_node_metrics(const NodeMetrics& n);

}  // namespace tessaryn
