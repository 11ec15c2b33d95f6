/*
 * Brings a running application back to empty collections. cmd_reset_state goes ahead only if the
 * state, the metrics and the node counts are all present, then imports the shell environment,
 * awaits reset_app_state and clears the other two itself. Stopping watchers and forwards is a
 * plain function, so code outside a coroutine can call it too.
 */
#include "state/reset.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "env.hpp"
#include "k8s/portforward.hpp"
#include "state/app_state.hpp"
#include "state/metrics_cache.hpp"
#include "state/node_count_cache.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

void stop_watchers_and_forwards(TessarynState& state) {
  {
    auto reg = state.resource_watchers.lock("could not lock resource_watchers");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [label, inner] : reg->watchers)
      for (const auto& [id, tokens] : inner) pairs.emplace_back(label, id);
    for (const auto& [label, id] : pairs) cancel_watcher(*reg, label, id);
    // Only emptied label maps remain by now. pending_aborts is left as it is, so an abort queued
    // before the reset still cancels its late registration.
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
    // The guard lives only for this block, so the function never holds one cache while it waits
    // for the other.
    auto g = co_await state.client_cache.mutex.lock();
    state.client_cache.value.clear();
  }
  {
    auto g = co_await state.discovery_cache.mutex.lock();
    state.discovery_cache.value.clear();
  }
  logging::info(log_target::kState, "Tessaryn state has been reset");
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
  app.emit_all("tessaryn:reset", nullptr);
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
