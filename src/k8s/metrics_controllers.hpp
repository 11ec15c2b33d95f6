#pragma once
// CPU and memory totals per container name of many workload controllers,
// from one list of pod metrics: a pod counts for a controller when it carries
// all of the controller's selector labels in the controller's namespace.
#include <boost/asio/awaitable.hpp>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"
#include "command/invoke.hpp"
#include "k8s/metrics_records.hpp"

namespace tessaryn {

struct TessarynState;

struct ControllerSelector {
  std::string id;
  std::string ns;
  std::map<std::string, std::string> match_labels;  // ordered by key
};

struct ControllerUsage {
  double cpu_usage = 0;     // millicores
  double memory_usage = 0;  // KiB
};

// controller id -> container name -> totals
using ControllerTotals = std::unordered_map<std::string, std::unordered_map<std::string, ControllerUsage>>;

// An element of the `controllers` argument (object or 3-array); throws MetricsReadError.
ControllerSelector read_controller_selector(const json::value& v);

ControllerTotals controller_totals(const std::vector<PodMetrics>& pods, const std::vector<ControllerSelector>& controllers);
json::object write_controller_totals(const ControllerTotals& totals);

boost::asio::awaitable<Expected<json::object, CommandError>> fetch_controller_metrics(
    std::string context, std::string ns, std::vector<ControllerSelector> controllers, TessarynState& state);

boost::asio::awaitable<void> cmd_fetch_controller_metrics(Invoke inv);

}  // namespace tessaryn
