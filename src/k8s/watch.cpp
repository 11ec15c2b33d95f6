#include "k8s/watch.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <random>

#include "base/log_repeats.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/task.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/client.hpp"
#include "k8s/watch_helm.hpp"
#include "k8s/watch_list.hpp"
#include "platform/kube/paths.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

namespace asio = boost::asio;
using namespace kube::watch_item;
using boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// The recovery timer: after an error, "connected" once the stream has given
// nothing for the recovery time. The loop only notes when the quiet began; the
// one armed wait checks that note when it fires and waits on when an item
// came meanwhile, so items cost no timer operation.
struct Recovery : std::enable_shared_from_this<Recovery> {
  Recovery(asio::any_io_executor ex, ChannelPtr channel) : timer(std::move(ex)), channel(std::move(channel)) {}
  asio::steady_timer timer;
  ChannelPtr channel;
  bool pending = false;  // an error was sent and "connected" was not
  bool held = false;     // the task waits for something other than the stream
  bool armed = false;
  Clock::time_point quiet_since{};

  void error_sent() {
    pending = true;
    quiet_since = Clock::now();
  }
  void item() {
    if (pending) quiet_since = Clock::now();
  }
  void hold() { held = true; }
  void release() {
    held = false;
    quiet_since = Clock::now();
    arm();
  }
  void end() {
    pending = false;
    timer.cancel();
  }
  void arm() {
    if (armed || !pending || held) return;
    armed = true;
    timer.expires_at(quiet_since + timings().watch_recovery);
    timer.async_wait([self = shared_from_this()](error_code ec) {
      self->armed = false;
      if (ec || !self->pending || self->held) return;
      if (Clock::now() < self->quiet_since + timings().watch_recovery) return self->arm();
      self->pending = false;
      send_watch_event(*self->channel, watch_event::Connected{});
    });
  }
};

void fill_served_type(json::value& object, const Watcher& w) {
  auto* o = object.if_object();
  if (!o) return;
  if (!o->contains("apiVersion")) (*o)["apiVersion"] = w.served_api_version;
  if (!o->contains("kind")) (*o)["kind"] = w.served_kind;
}

json::value convert(const Watcher& w, json::value object) {
  return w.converter ? w.converter(std::move(object)) : std::move(object);
}

std::pair<std::uint16_t, std::string> error_pair(const Error& e) {
  switch (e.kind) {
    case ErrorKind::InStreamStatus:
      return {e.code, e.message};
    case ErrorKind::NoResourceVersion:
      return {0, ""};
    default: {
      if (!e.failure) return {0, ""};
      auto ce = command_error_from_kube_error(*e.failure);
      return {ce.code, ce.message};
    }
  }
}

// A watcher's share of its thread: it works through ready items for a
// slice, then steps aside for several turns of the other tasks.
struct Slice {
  Clock::time_point start = Clock::now();
  bool spent() const { return Clock::now() - start >= kWatcherSlice; }
  asio::awaitable<void> yield(const asio::any_io_executor& ex) {
    for (int i = 0; i < kWatcherYieldTurns; ++i) co_await asio::post(ex, asio::use_awaitable);
    start = Clock::now();
  }
};

}  // namespace

namespace {

// What a watcher writes to the log: a server that fails every watch the same
// way gets its record written once a minute, with a count.
struct WatchRecords {
  logging::RepeatedRecords errors, failures;
  void tick() {
    errors.tick();
    failures.tick();
  }
};

// Handles one item; false when the watcher must end.
asio::awaitable<bool> handle_item(Watcher& w, Recovery& recovery, WatchRecords& records, Slice& slice,
                                  InitialList& init, std::vector<json::value>& init_objects, kube::WatchItem item) {
  Channel& channel = *w.channel;
  if (auto* a = std::get_if<Apply>(&item)) {
    auto object = convert(w, std::move(a->object));
    if (w.release_revisions) release_apply(*w.release_revisions, channel, std::move(object), w.uid_map);
    else send_applied(channel, std::move(object), w.uid_map);
  } else if (auto* d = std::get_if<Delete>(&item)) {
    auto object = convert(w, std::move(d->object));
    if (w.release_revisions) release_delete(*w.release_revisions, channel, std::move(object), w.uid_map);
    else send_deleted(channel, std::move(object), w.uid_map);
  } else if (std::holds_alternative<Init>(item)) {
    init.clear();
    init_objects.clear();
  } else if (auto* ia = std::get_if<InitApply>(&item)) {
    auto object = convert(w, std::move(ia->object));
    strip_managed_fields(object);
    fill_served_type(object, w);
    // Helm releases are collapsed from the whole list; every other list is written as it comes.
    if (w.release_revisions) init_objects.push_back(std::move(object));
    else init.add(std::move(object), w.uid_map);
  } else if (std::holds_alternative<InitDone>(item)) {
    if (w.release_revisions) {
      auto objects = release_list(*w.release_revisions, std::exchange(init_objects, {}));
      close_initial_list(channel, std::move(objects), w.uid_map);
    } else {
      // The other tasks of the thread run between the pieces of a long list.
      while (!init.join_some(channel))
        if (slice.spent()) co_await slice.yield(co_await asio::this_coro::executor);
      init.close(channel, w.uid_map);
    }
  } else if (auto* e = std::get_if<Error>(&item)) {
    auto [code, message] = error_pair(*e);
    records.errors.log(logging::Level::Warn, log_target::kWatch, "watcher '{}' emitted error '{}': '{}'", w.id, code, message);
    send_watch_event(channel, watch_event::Error{code, message});
    recovery.error_sent();
    if (code == 9002 && w.exec_retry_wait) {
      using namespace asio::experimental::awaitable_operators;
      recovery.hold();
      co_await (w.exec_retry_wait() || w.token.wait());
      if (w.token.is_cancelled()) co_return false;
      recovery.release();
    } else if (code == 401 || code == 403 || code == 404) {
      co_return false;
    }
  }
  recovery.arm();
  co_return true;
}

// One pass per item: read the stream, handle what it gave. Cancellation
// reaches the read itself (the token is bound to this loop's cancellation
// slot), and the recovery timer runs beside the read, so no pass starts a
// wait of its own.
asio::awaitable<void> watch_loop(Watcher& w) {
  auto ex = co_await asio::this_coro::executor;
  auto recovery = std::make_shared<Recovery>(ex, w.channel);
  struct End {
    Recovery& r;
    ~End() { r.end(); }
  } end{*recovery};
  InitialList init;
  std::vector<json::value> init_objects;  // of a Helm release watch
  WatchRecords records;
  // Items that are ready at once are handled without a trip through the
  // executor; after a slice of such work the loop lets the other tasks of its
  // thread run, so that a long list does not hold them up.
  Slice slice;
  for (;;) {
    if (w.token.is_cancelled()) co_return;
    records.tick();
    if (slice.spent()) {
      co_await slice.yield(ex);
      if (w.token.is_cancelled()) co_return;
    }
    std::optional<kube::WatchItem> item;
    try {
      item = co_await w.next_item();
    } catch (const boost::system::system_error& e) {
      if (w.token.is_cancelled() || e.code() == asio::error::operation_aborted) throw;
      records.failures.log(logging::Level::Debug, log_target::kWatch, "watcher '{}' stream failed: {}", w.id, e.what());
    } catch (const std::exception& e) {
      records.failures.log(logging::Level::Debug, log_target::kWatch, "watcher '{}' stream failed: {}", w.id, e.what());
    }
    // A read that ended because of the cancellation says nothing more.
    if (w.token.is_cancelled()) co_return;
    if (!item) {
      // The facility ended without an item.
      logging::trace(log_target::kWatch, "found nothing, will try again");
      recovery->hold();
      asio::steady_timer pause(ex, timings().watch_end_pause);
      error_code ignored;
      // The pause does not watch the cancellation: it is noticed after it.
      co_await pause.async_wait(
          asio::bind_cancellation_slot(asio::cancellation_slot(), asio::redirect_error(asio::use_awaitable, ignored)));
      recovery->release();
      continue;
    }
    recovery->item();
    if (!co_await handle_item(w, *recovery, records, slice, init, init_objects, std::move(*item))) co_return;
  }
}

}  // namespace

asio::awaitable<void> run_watcher(Watcher w) {
  auto ex = co_await asio::this_coro::executor;
  RuntimePlacement placed(ex);
  auto signal = std::make_shared<asio::cancellation_signal>();
  auto bound = w.token.bind_cancellation(ex, signal);
  try {
    co_await asio::co_spawn(ex, watch_loop(w), asio::bind_cancellation_slot(signal->slot(), asio::use_awaitable));
  } catch (const boost::system::system_error& e) {
    if (!w.token.is_cancelled() && e.code() != asio::error::operation_aborted) throw;
  }
}

asio::awaitable<void> cmd_start_watcher(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto uid_map = arg<std::map<std::string, std::string>>(inv, "uidMap");
  auto field_selector = arg<std::string>(inv, "fieldSelector");
  auto label_selector = arg<std::string>(inv, "labelSelector");
  auto channel = arg<ChannelPtr>(inv, "onEvent");
  if (!inv.app->state) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  auto& state = *inv.app->state;

  std::optional<ReleaseRevisions> revisions;
  if (api_version == "helm/v1" && kind == "Release") {
    auto s = helm_release_selectors(field_selector, label_selector);
    field_selector = std::move(s.field_selector);
    label_selector = std::move(s.label_selector);
    revisions = ReleaseRevisions{context, {}};
  }
  auto served = resolve_virtual_kind(api_version, kind);

  auto handle = co_await get_client(state, context);
  if (!handle) throw CommandFailure(handle.error());
  auto resource = co_await resolve_api_resource(state, handle->client, context, served.api_version, served.kind);
  if (!resource) throw CommandFailure(resource.error());
  auto path = kube::resource_path({resource->group, resource->version, ns, resource->plural, "", ""});
  if (!path) throw CommandFailure(command_error_from_kube_error(*path.error()));

  logging::debug(log_target::kWatch,
                 "watcher '{}' created for context '{}', namespace '{}', kind '{}', field_selector '{}', "
                 "label_selector '{}'",
                 id, context, ns, served.kind, field_selector, label_selector);

  CancellationToken token;
  Watcher w;
  w.id = id;
  w.channel = std::move(channel);
  w.uid_map = UidMap(uid_map.begin(), uid_map.end());
  w.converter = served.converter;
  w.served_api_version = served.api_version;
  w.served_kind = served.kind;
  w.release_revisions = std::move(revisions);
  w.token = token;
  kube::WatchParams params{label_selector, field_selector};
  params.name = fmt::format("watcher '{}'", id);
  auto stream = std::make_shared<kube::WatchStream>(kube::client_transport(handle->client, *path), params,
                                                    WatchBackoff(std::random_device{}()));
  w.next_item = [stream] { return stream->next(); };
  w.exec_retry_wait = [cached = handle->cached, client = handle->client] {
    return wait_for_exec_retry(*cached, client);
  };
  // One strand per watcher: its task, its reader and their cancellations never run at once.
  spawn_task(asio::make_strand(co_await asio::this_coro::executor), run_watcher(std::move(w)));
  {
    auto reg = state.resource_watchers.lock("cannot lock resource_watchers");
    register_watcher(*reg, inv.window_label, id, token);
  }
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
