#pragma once
// Pod and node metrics of a context, and the memory of polling subscribers:
// a subscriber receives only the objects that are new or whose usage moved
// past a small threshold since what it last received, and everything once
// its subscription has aged out.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"
#include "command/invoke.hpp"
#include "k8s/metrics_records.hpp"
#include "state/metrics_cache.hpp"

namespace tessaryn {

struct TessarynState;

// One list request of the metrics API; "" lists every namespace. The field
// selector is sent also when it is empty.
boost::asio::awaitable<Expected<std::vector<PodMetrics>, CommandError>> list_pod_metrics(std::string context,
                                                                                         std::string ns,
                                                                                         std::string field_selector,
                                                                                         TessarynState& state);
boost::asio::awaitable<Expected<std::vector<NodeMetrics>, CommandError>> list_node_metrics(std::string context,
                                                                                           std::string field_selector,
                                                                                           TessarynState& state);

// CPU 0.001 cores or more apart, else memory 1 MiB or more apart; a text that
// is no quantity counts as changed when it differs byte for byte.
bool usage_changed(const Usage& previous, const Usage& listed);
bool pod_changed(const PodMetrics& previous, const PodMetrics& listed);

// "namespace/name", the name alone, or none without a name.
std::optional<std::string> pod_object_key(const PodMetrics& p);
// The name, else the uid, else none.
std::optional<std::string> node_object_key(const NodeMetrics& n);

struct MetricsCall {
  std::string context;
  std::string ns;  // pods only
  std::string field_selector;
  std::optional<std::string> subscriber_id;
  bool manual_refresh = false;
  // Each record as the usage a list shows (write_pod_usage, write_node_usage).
  bool compact = false;
};

// A record as the usage a list shows, in the UI's units where the text reads
// plainly (see usage_millicores), else the text: a pod as [namespace, name,
// then container, cpu, memory for each container], a node as [name, cpu,
// memory]; an absent name or namespace is "".
json::array write_pod_usage(const PodMetrics& p);
json::array write_node_usage(const NodeMetrics& n);

// The answer for one pod subscriber, under the lock of its map: purges aged
// subscriptions, then answers the new and changed records (all of them on a
// manual refresh) and keeps what it answered as the subscriber's memory.
json::array answer_pod_subscriber(std::map<PodSubscriberKey, SubscriberMetrics<PodMetrics>>& subscriptions,
                                  const PodSubscriberKey& key, std::vector<PodMetrics> listed, bool manual_refresh,
                                  std::chrono::steady_clock::time_point now, bool compact = false);

// The listed records that the call answers with, in their written form.
boost::asio::awaitable<Expected<json::array, CommandError>> collect_pod_metrics(MetricsCall call, TessarynState& state,
                                                                               MetricsCache& cache);
boost::asio::awaitable<Expected<json::array, CommandError>> collect_node_metrics(MetricsCall call, TessarynState& state,
                                                                                MetricsCache& cache);

boost::asio::awaitable<void> cmd_fetch_pod_metrics(Invoke inv);
boost::asio::awaitable<void> cmd_fetch_node_metrics(Invoke inv);

}  // namespace tessaryn
