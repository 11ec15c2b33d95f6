#pragma once
// The application state shared by all commands, and the three smaller shared
// objects beside it.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/async_mutex.hpp"
#include "base/cancellation.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/config_location.hpp"
#include "k8s/metrics_records.hpp"
#include "k8s/portforward.hpp"
#include "terminal/sessions.hpp"

namespace tessaryn {

struct CachedClient;
struct DiscoveryCatalogue;

// A value behind an asynchronous lock, which may be held across waits.
template <class T>
struct AsyncGuarded {
  AsyncMutex mutex;
  T value;
};

struct WatcherRegistry {
  // window label -> watcher id -> the tokens of the tasks serving it
  std::map<std::string, std::map<std::string, std::vector<CancellationToken>>> watchers;
  // window label -> ids aborted before they registered
  std::map<std::string, std::set<std::string>> pending_aborts;
};

struct TessarynState {
  Guarded<std::vector<ConfigLocation>> config_locations;
  Guarded<WatcherRegistry> resource_watchers;
  Guarded<PortForwardMap> port_forwards;
  Guarded<std::map<std::string, CancellationToken>> cancellable_operations;
  AsyncGuarded<std::map<std::string, std::shared_ptr<CachedClient>>> client_cache;
  AsyncGuarded<std::map<std::string, std::shared_ptr<DiscoveryCatalogue>>> discovery_cache;
  std::string device_id;
  std::string device_name;
  std::string user_agent;
  // Set while start_update downloads and installs; one at a time.
  std::atomic<bool> update_installing{false};
};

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

struct NodeCount {
  std::chrono::steady_clock::time_point stored;
  std::uint64_t count = 0;
};

struct NodeCountCache {
  Guarded<std::map<std::string, NodeCount>> node_counts;
};

std::shared_ptr<TessarynState> make_state(std::string device_id, std::string device_name, std::string user_agent);

// Both run under the caller's resource_watchers lock.
void register_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id,
                      CancellationToken token);
void cancel_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id);

// Cancels every registered watcher and log stream and stops every port
// forward, emptying both collections (the reset, and Quit).
void stop_watchers_and_forwards(TessarynState& state);

boost::asio::awaitable<void> reset_app_state(TessarynState& state);

boost::asio::awaitable<void> cmd_reset_state(Invoke inv);

}  // namespace tessaryn
