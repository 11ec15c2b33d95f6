#pragma once
// The application state shared by all commands, and the three smaller shared
// objects beside it.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/async_mutex.hpp"
#include "base/cancellation.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/config_location.hpp"
#include "k8s/portforward.hpp"

namespace tessaryn {

struct CachedClient;
struct DiscoveryCatalogue;
struct TerminalSession;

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
};

struct MetricsCache {
  AsyncGuarded<std::map<std::string, json::value>> pods;
  AsyncGuarded<std::map<std::string, json::value>> nodes;
};

struct NodeCount {
  std::chrono::steady_clock::time_point stored;
  std::uint64_t count = 0;
};

struct NodeCountCache {
  Guarded<std::map<std::string, NodeCount>> node_counts;
};

struct TerminalSessionMap {
  std::map<std::string, std::shared_ptr<TerminalSession>> sessions;
  std::uint64_t counter = 0;
};

struct TerminalSessions {
  Guarded<TerminalSessionMap> state;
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
