/*
 * Builds the shared state, matches watcher cancellations with registrations, and empties
 * everything on a reset. A watcher's registration and its cancellation can come in either order,
 * so both go through one registry: the later one finds either a stored token or a queued abort.
 * The reset command stops watchers and port forwards first, then empties the configuration list,
 * the caches, the metrics and the node counts, and announces the reset only at the end.
 */
#include "state.hpp"

#include "base/logging.hpp"
#include "command/command_error.hpp"
#include "env.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kTarget = "tessaryn::state";
}

std::shared_ptr<TessarynState> make_state(std::string device_id, std::string device_name, std::string user_agent) {
  auto s = std::make_shared<TessarynState>();
  s->device_id = std::move(device_id);
  s->device_name = std::move(device_name);
  s->user_agent = std::move(user_agent);
  return s;
}

void register_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id,
                      CancellationToken token) {
  if (auto p = registry.pending_aborts.find(label); p != registry.pending_aborts.end()) {
    // The erase is also the test: it returns 1 only if an abort was queued, and it uses that abort
    // up, so the next registration of the same id is stored as usual.
    if (p->second.erase(id)) {
      if (p->second.empty()) registry.pending_aborts.erase(p);
      logging::debug(kTarget, "cancel newly-registered watcher '{}' due to pending abort", id);
      token.cancel();
      return;
    }
  }
  registry.watchers[label][id].push_back(std::move(token));
}

void cancel_watcher(WatcherRegistry& registry, const std::string& label, const std::string& id) {
  auto& inner = registry.watchers[label];
  if (auto it = inner.find(id); it != inner.end()) {
    // The tokens are moved out first because erasing the entry destroys the vector that held them.
    auto tokens = std::move(it->second);
    inner.erase(it);
    logging::debug(kTarget, "abort existing watcher '{}' with '{}' task(s)", id, tokens.size());
    for (auto& t : tokens) t.cancel();
    return;
  }
  logging::debug(kTarget, "watcher '{}' not yet registered; queueing pending abort", id);
  registry.pending_aborts[label].insert(id);
}

void stop_watchers_and_forwards(TessarynState& state) {
  {
    auto reg = state.resource_watchers.lock("could not lock resource_watchers");
    // The keys are copied because cancel_watcher erases entries from the very maps this loop
    // walks.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [label, inner] : reg->watchers)
      for (const auto& [id, tokens] : inner) pairs.emplace_back(label, id);
    for (const auto& [label, id] : pairs) cancel_watcher(*reg, label, id);
    reg->watchers.clear();
  }
  {
    auto forwards = state.port_forwards.lock("could not lock port_forwards");
    for (auto& [id, entry] : *forwards) stop_port_forward(entry);
    forwards->clear();
  }
}

boost::asio::awaitable<void> reset_app_state(TessarynState& state) {
  stop_watchers_and_forwards(state);
  state.config_locations.lock("could not lock config_locations")->clear();
  {
    auto g = co_await state.client_cache.mutex.lock();
    state.client_cache.value.clear();
  }
  {
    auto g = co_await state.discovery_cache.mutex.lock();
    state.discovery_cache.value.clear();
  }
  logging::info(kTarget, "Tessaryn state has been reset");
}

boost::asio::awaitable<void> cmd_reset_state(Invoke inv) {
  auto& app = *inv.app;
  if (!app.state || !app.metrics || !app.node_counts) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  import_shell_environment();
  co_await reset_app_state(*app.state);
  {
    auto g = co_await app.metrics->pods.mutex.lock();
    app.metrics->pods.value.clear();
  }
  {
    auto g = co_await app.metrics->nodes.mutex.lock();
    app.metrics->nodes.value.clear();
  }
  app.node_counts->node_counts.lock("could not lock node counts")->clear();
  // Sent after the last clear, so that a window asking again on this event does not meet the
  // entries just dropped.
  app.emit_all("tessaryn:reset", nullptr);
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
