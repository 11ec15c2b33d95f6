#pragma once
// The tasks serving each window's resource watchers and log streams, by
// watcher id, and the ids aborted before their tasks registered.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/cancellation.hpp"

namespace tessaryn {

struct WatcherRegistry {
  // window label -> watcher id -> the tokens of the tasks serving it
  std::map<std::string, std::map<std::string, std::vector<CancellationToken>>> watchers;
  // window label -> ids aborted before they registered
  std::map<std::string, std::set<std::string>> pending_aborts;
};

// Both run under the caller's resource_watchers lock.
void register_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id,
                      CancellationToken token);
void cancel_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id);

}  // namespace tessaryn
