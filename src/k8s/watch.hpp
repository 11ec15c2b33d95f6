#pragma once
// Resource watchers: the task that keeps one list of the UI current, and the
// command that starts it.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/cancellation.hpp"
#include "command/invoke.hpp"
#include "k8s/helm_release.hpp"
#include "k8s/virtual_kinds.hpp"
#include "k8s/watch_events.hpp"
#include "platform/kube/watch_stream.hpp"

namespace tessaryn {

struct Watcher {
  std::string id;
  ChannelPtr channel;
  UidMap uid_map;
  ObjectConverter converter = nullptr;
  std::string served_api_version;
  std::string served_kind;
  std::optional<ReleaseRevisions> release_revisions;  // helm/v1 Release only
  CancellationToken token;
  // Yields the watch items (the facility over the client, or a test's).
  std::function<boost::asio::awaitable<kube::WatchItem>()> next_item;
  // The shared wait after a credential-plugin failure.
  std::function<boost::asio::awaitable<void>()> exec_retry_wait;
};

// The longest a watcher works through ready items without letting the other
// tasks of its thread run, and how many turns it then gives them: one
// operation of theirs (a read that completes through the TLS stream to the
// coroutine that waits for it) takes a turn for each of its steps.
inline constexpr std::chrono::milliseconds kWatcherSlice{5};
inline constexpr int kWatcherYieldTurns = 8;

boost::asio::awaitable<void> run_watcher(Watcher watcher);

boost::asio::awaitable<void> cmd_start_watcher(Invoke inv);

}  // namespace tessaryn
