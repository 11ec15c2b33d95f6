#include "fakes/apiserver/events.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessaryn::fakes {

namespace {
// Field of core v1 → field of events.k8s.io/v1; the fields of equal name
// (metadata, reason, type, action, eventTime, series, related,
// reportingInstance) pass as they are.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRenamed{{
    {"involvedObject", "regarding"},
    {"message", "note"},
    {"source", "deprecatedSource"},
    {"firstTimestamp", "deprecatedFirstTimestamp"},
    {"lastTimestamp", "deprecatedLastTimestamp"},
    {"count", "deprecatedCount"},
    {"reportingComponent", "reportingController"},
}};
}  // namespace

bool is_event_type(const ResourceType& type) {
  return type.kind == "Event" && type.version == "v1" && (type.group.empty() || type.group == "events.k8s.io");
}

json::object event_in_other_group(const ResourceType& type, const json::object& event) {
  bool from_core = type.group.empty();
  json::object out;
  for (const auto& [key, value] : event) {
    std::string_view name = key;
    for (const auto& [core, grouped] : kRenamed)
      if (name == (from_core ? core : grouped)) {
        name = from_core ? grouped : core;
        break;
      }
    out[name] = value;
  }
  out["apiVersion"] = from_core ? "events.k8s.io/v1" : "v1";
  out["kind"] = "Event";
  return out;
}

}  // namespace tessaryn::fakes
