#pragma once
// The resource metrics API (metrics.k8s.io/v1beta1) as a cluster's metrics
// server offers it through aggregation: PodMetrics (namespaced) and
// NodeMetrics (cluster), get and list only. The group is absent until the
// first metrics object is loaded; a test can take it away again or make it
// unavailable, as when the metrics server is down. The objects live in the
// common store, so selectors, ordering and removal work as for any object.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

struct Reply;

enum class MetricsAvailability { Absent, Available, Unavailable };

class MetricsApi {
 public:
  // Before an object is loaded: an object of the group makes an absent group available.
  void before_load(const json::object& object, Catalogue& catalogue);
  void set_availability(MetricsAvailability availability, Catalogue& catalogue);
  MetricsAvailability availability() const { return availability_; }

  // The answer to a request of the group that ordinary handling would get
  // wrong: 503 while unavailable, 405 for writes and watches. Nothing for
  // other paths, and while absent (the group's types are then unknown: 404).
  std::optional<Reply> intercept(const std::string& method, const std::string& path, bool watch) const;

  // POST /_fake/metrics {"availability": "absent" | "available" | "unavailable"}.
  Reply control(const std::string& method, const json::value& body, Catalogue& catalogue);

 private:
  MetricsAvailability availability_ = MetricsAvailability::Absent;
};

// A Node without status.allocatable reports its capacity, or a small
// machine's, as a kubelet would.
void report_allocatable(json::object& node);

}  // namespace tessaryn::fakes
