/*
 * Controls whether the resource metrics group exists and whether it answers, and fills in the
 * allocatable resources of nodes. before_load and control change the one state, availability_,
 * through set_availability, which also adds the group's types to the catalogue or removes them.
 * intercept reads that state for a request and either answers it or leaves it to the ordinary
 * handling with nullopt.
 */
#include "fakes/apiserver/metrics.hpp"

#include <stdexcept>

#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

namespace {
constexpr const char* kGroup = "metrics.k8s.io";
constexpr const char* kApiVersion = "metrics.k8s.io/v1beta1";

ResourceType metrics_type(std::string kind, std::string plural, bool namespaced) {
  ResourceType t;
  t.group = kGroup;
  t.version = "v1beta1";
  t.kind = std::move(kind);
  t.plural = std::move(plural);
  t.namespaced = namespaced;
  t.verbs = {"get", "list"};
  return t;
}

bool in_group(const std::string& path) {
  std::string prefix = std::string("/apis/") + kGroup;
  // The added slash keeps out groups whose names merely begin alike, such as
  // "/apis/metrics.k8s.io.example".
  return path == prefix || path.starts_with(prefix + "/");
}
}  // namespace

void MetricsApi::before_load(const json::object& object, Catalogue& catalogue) {
  const json::value* v = object.if_contains("apiVersion");
  if (!v || !v->is_string() || v->get_string() != kApiVersion) return;
  // Only an absent group is switched on. Loading objects while the group is unavailable leaves it
  // so, and a test can fill the store during an outage.
  if (availability_ == MetricsAvailability::Absent) set_availability(MetricsAvailability::Available, catalogue);
}

void MetricsApi::set_availability(MetricsAvailability availability, Catalogue& catalogue) {
  availability_ = availability;
  if (availability == MetricsAvailability::Absent) {
    catalogue.remove_group(kGroup);
    return;
  }
  // Reached for Unavailable too: the types stay in the catalogue, and the 503 comes from
  // intercept.
  catalogue.add(metrics_type("PodMetrics", "pods", true));
  catalogue.add(metrics_type("NodeMetrics", "nodes", false));
}

std::optional<Reply> MetricsApi::intercept(const std::string& method, const std::string& path, bool watch) const {
  if (!in_group(path) || availability_ == MetricsAvailability::Absent) return std::nullopt;
  // This test precedes the one of the method, so a write during an outage gets 503 and not 405. A
  // watch needs its own flag below because it is a GET as well.
  if (availability_ == MetricsAvailability::Unavailable)
    return status_reply(503, "the server is currently unable to handle the request");
  if ((method != "GET" && method != "HEAD") || watch)
    return status_reply(405, "the server does not allow this method on the requested resource");
  return std::nullopt;
}

Reply MetricsApi::control(const std::string& method, const json::value& body, Catalogue& catalogue) {
  if (method != "POST") return status_reply(405, "the metrics switch takes POST");
  const json::value* a = body.is_object() ? body.get_object().if_contains("availability") : nullptr;
  // A body that is no object, or has no text at the key, gives an empty name and ends in the
  // exception below with the state unchanged.
  std::string_view name = a && a->is_string() ? std::string_view(a->get_string()) : std::string_view();
  if (name == "absent") set_availability(MetricsAvailability::Absent, catalogue);
  else if (name == "available") set_availability(MetricsAvailability::Available, catalogue);
  else if (name == "unavailable") set_availability(MetricsAvailability::Unavailable, catalogue);
  else throw std::runtime_error("availability is one of absent, available, unavailable");
  return json_reply(json::object{{"availability", name}});
}

void report_allocatable(json::object& node) {
  // operator[] inserts a null when the key is absent, so a missing status and one of another type
  // are both replaced by an empty object.
  json::value& status = node["status"];
  if (!status.is_object()) status = json::object{};
  json::object& s = status.get_object();
  if (const json::value* a = s.if_contains("allocatable"); a && a->is_object()) return;
  const json::value* capacity = s.if_contains("capacity");
  // The right side is evaluated first and yields a copy. That order matters, since inserting the
  // key may move the members and leave capacity dangling.
  s["allocatable"] = capacity && capacity->is_object()
                         ? *capacity
                         : json::value(json::object{{"cpu", "4"}, {"memory", "16Gi"}, {"pods", "110"}});
}

}  // namespace tessaryn::fakes
