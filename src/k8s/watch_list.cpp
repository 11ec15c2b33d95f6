#include "k8s/watch_list.hpp"

#include <unordered_set>

#include "base/timings.hpp"
#include "command/args.hpp"
#include "state.hpp"

namespace tessaryn {

void close_initial_list(Channel& channel, std::vector<json::value> objects, UidMap& uid_map) {
  json::array kept;
  if (uid_map.empty()) {
    kept.reserve(objects.size());
    for (auto& o : objects) {
      uid_map[metadata_string(o, "uid").value_or("")] = metadata_string(o, "resourceVersion").value_or("");
      kept.push_back(std::move(o));
    }
    send_watch_event(channel, watch_event::Restarted{std::move(kept)});
    return;
  }
  std::unordered_set<std::string> seen;
  seen.reserve(objects.size());
  for (auto& o : objects) {
    auto uid = metadata_string(o, "uid").value_or("");
    auto rv = metadata_string(o, "resourceVersion").value_or("");
    seen.insert(uid);
    auto it = uid_map.find(uid);
    if (it == uid_map.end()) {
      uid_map.emplace(std::move(uid), std::move(rv));
      kept.push_back(std::move(o));
    } else if (it->second != rv) {
      it->second = std::move(rv);
      send_watch_event(channel, watch_event::Applied{std::move(o)});
    }
  }
  for (auto it = uid_map.begin(); it != uid_map.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    send_watch_event(channel, watch_event::Deleted{std::nullopt, std::nullopt, it->first});
    it = uid_map.erase(it);
  }
  send_watch_event(channel, watch_event::Restarted{std::move(kept)});
}

WatchBackoff::WatchBackoff(std::uint64_t seed, Clock clock)
    : rng_(seed), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      base_(timings().watch_backoff_initial) {}

void WatchBackoff::reset() {
  base_ = timings().watch_backoff_initial;
  last_.reset();
}

std::chrono::milliseconds WatchBackoff::next() {
  auto now = clock_();
  if (last_ && now - *last_ > timings().watch_backoff_reset_after) base_ = timings().watch_backoff_initial;
  last_ = now;
  auto base = base_;
  base_ = std::min(base_ * 2, timings().watch_backoff_max);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  return base + std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(base.count()) * jitter(rng_)));
}

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  {
    auto reg = inv.app->state->resource_watchers.lock("cannot lock resource_watchers");
    cancel_watcher(*reg, inv.window_label, id);
  }
  inv.resolver.resolve(nullptr);
  co_return;
}

}  // namespace tessaryn
