/*
 * Pairs watcher tasks with their cancellations in whichever order they arrive. register_watcher
 * stores a token unless an abort waits for the same label and id; cancel_watcher cancels the
 * stored tokens or, finding none, queues such an abort.
 */
#include "state/watcher_registry.hpp"

#include <string_view>

#include "base/log_target.hpp"
#include "base/logging.hpp"

namespace tessaryn {

void register_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id,
                      CancellationToken token) {
  if (auto p = registry.pending_aborts.find(label); p != registry.pending_aborts.end()) {
    if (p->second.erase(id)) {
      if (p->second.empty()) registry.pending_aborts.erase(p);
      logging::debug(log_target::kState, "cancel newly-registered watcher '{}' due to pending abort", id);
      token.cancel();
      return;
    }
  }
  // Several tasks may serve one id, so the token joins the list and replaces nothing.
  registry.watchers[label][id].push_back(std::move(token));
}

void cancel_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id) {
  auto& inner = registry.watchers[label];
  if (auto it = inner.find(id); it != inner.end()) {
    auto tokens = std::move(it->second);
    inner.erase(it);
    logging::debug(log_target::kState, "abort existing watcher '{}' with '{}' task(s)", id, tokens.size());
    for (auto& t : tokens) t.cancel();
    return;
  }
  logging::debug(log_target::kState, "watcher '{}' not yet registered; queueing pending abort", id);
  // A set keeps one mark however often the id is aborted, so it stops one registration.
  registry.pending_aborts[label].insert(id);
}

}  // namespace tessaryn
