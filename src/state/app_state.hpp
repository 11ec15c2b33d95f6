/*
 * Holds in one object the state that commands reach concurrently, with a separate lock for each
 * collection.
 */
#pragma once
// The application state shared by all commands.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/cancellation.hpp"
#include "base/guarded.hpp"
#include "k8s/config_location.hpp"
#include "k8s/portforward.hpp"
#include "state/async_guarded.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

// Declaring these two is enough here, since the caches hold them only through shared pointers.
struct CachedClient;
struct DiscoveryCatalogue;

struct TessarynState {
  Guarded<std::vector<ConfigLocation>> config_locations;
  Guarded<WatcherRegistry> resource_watchers;
  Guarded<PortForwardMap> port_forwards;
  Guarded<std::map<std::string, CancellationToken>> cancellable_operations;
  AsyncGuarded<std::map<std::string, std::shared_ptr<CachedClient>>> client_cache;
  AsyncGuarded<std::map<std::string, std::shared_ptr<DiscoveryCatalogue>>> discovery_cache;
  // These three strings have no lock: make_state fills them before it hands the object out, and a
  // later write would race with readers.
  std::string device_id;
  std::string device_name;
  std::string user_agent;
  // Set while start_update downloads and installs; one at a time.
  std::atomic<bool> update_installing{false};
};

std::shared_ptr<TessarynState> make_state(std::string device_id, std::string device_name, std::string user_agent);

}  // namespace tessaryn
