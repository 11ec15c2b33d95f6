#pragma once
// The memory of the metrics polling subscriptions: what each subscriber last
// received, by subscription.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "k8s/metrics_records.hpp"
#include "state/async_guarded.hpp"

namespace tessaryn {

// What one polling subscription last received, by object key.
template <class Record>
struct SubscriberMetrics {
  std::unordered_map<std::string, Record> last_returned;
  std::chrono::steady_clock::time_point created;  // set once, never refreshed
};

// Subscriptions are told apart by their arguments as a tuple, so that no
// text inside one argument can make two subscriptions share a memory.
using PodSubscriberKey = std::array<std::string, 4>;   // subscriberId, context, namespace, fieldSelector
using NodeSubscriberKey = std::array<std::string, 3>;  // subscriberId, context, fieldSelector

struct MetricsCache {
  AsyncGuarded<std::map<PodSubscriberKey, SubscriberMetrics<PodMetrics>>> pods;
  AsyncGuarded<std::map<NodeSubscriberKey, SubscriberMetrics<NodeMetrics>>> nodes;
  // The monotonic clock that ages subscriptions (tests move it).
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace tessaryn
