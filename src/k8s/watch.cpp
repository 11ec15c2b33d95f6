#include "k8s/watch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <random>

#include "base/logging.hpp"
#include "base/task.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/client.hpp"
#include "k8s/watch_helm.hpp"
#include "k8s/watch_list.hpp"
#include "platform/kube/paths.hpp"
#include "state.hpp"

namespace tessaryn {

namespace asio = boost::asio;
using namespace kube::watch_item;
using boost::system::error_code;

namespace {

constexpr std::string_view kTarget = "tessaryn::k8s::watch";

using ItemChannel = asio::experimental::concurrent_channel<void(error_code, kube::WatchItem)>;
using DemandChannel = asio::experimental::concurrent_channel<void(error_code)>;

// Reads the facility only on demand, and never has a read cancelled midway:
// the watcher races the item channel, not the stream itself.
asio::awaitable<void> produce(std::function<asio::awaitable<kube::WatchItem>()> next,
                              std::shared_ptr<DemandChannel> demand, std::shared_ptr<ItemChannel> items) {
  for (;;) {
    error_code ec;
    co_await demand->async_receive(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    auto item = co_await next();
    co_await items->async_send(error_code{}, std::move(item), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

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

}  // namespace

asio::awaitable<void> run_watcher(Watcher w) {
  auto ex = co_await asio::this_coro::executor;
  auto demand = std::make_shared<DemandChannel>(ex, 1);
  auto items = std::make_shared<ItemChannel>(ex, 1);
  TaskHandle producer = spawn_task(ex, produce(std::move(w.next_item), demand, items));
  struct Stop {
    TaskHandle& producer;
    std::shared_ptr<DemandChannel> demand;
    std::shared_ptr<ItemChannel> items;
    ~Stop() {
      producer.abort();
      demand->close();
      items->close();
    }
  } stop{producer, demand, items};

  Channel& channel = *w.channel;
  std::vector<json::value> init_objects;
  bool error_pending = false;
  bool requested = false;

  for (;;) {
    if (w.token.is_cancelled()) co_return;
    if (!requested) requested = demand->try_send(error_code{});
    asio::steady_timer recovery(ex, error_pending ? asio::steady_timer::clock_type::now() + timings().watch_recovery
                                                  : asio::steady_timer::time_point::max());
    auto [order, receive_ec, item, timer_ec, cancel_ex] =
        co_await asio::experimental::make_parallel_group(
            items->async_receive(asio::deferred), recovery.async_wait(asio::deferred),
            asio::co_spawn(ex, w.token.wait(), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)cancel_ex;
    // An item that arrived is handled even when another wait finished first.
    bool got_item = !receive_ec;
    if (w.token.is_cancelled()) co_return;
    if (!got_item) {
      if (order[0] == 1 && !timer_ec && error_pending) {
        error_pending = false;
        send_watch_event(channel, watch_event::Connected{});
        continue;
      }
      if (order[0] == 0 && receive_ec) {
        // The facility is gone.
        requested = false;
        logging::trace(kTarget, "found nothing, will try again");
        asio::steady_timer pause(ex, timings().watch_end_pause);
        error_code ignored;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      }
      continue;
    }
    requested = false;

    if (auto* a = std::get_if<Apply>(&item)) {
      auto object = convert(w, std::move(a->object));
      if (w.release_revisions) release_apply(*w.release_revisions, channel, std::move(object), w.uid_map);
      else send_applied(channel, std::move(object), w.uid_map);
    } else if (auto* d = std::get_if<Delete>(&item)) {
      auto object = convert(w, std::move(d->object));
      if (w.release_revisions) release_delete(*w.release_revisions, channel, std::move(object), w.uid_map);
      else send_deleted(channel, std::move(object), w.uid_map);
    } else if (std::holds_alternative<Init>(item)) {
      init_objects.clear();
    } else if (auto* ia = std::get_if<InitApply>(&item)) {
      auto object = convert(w, std::move(ia->object));
      strip_managed_fields(object);
      fill_served_type(object, w);
      init_objects.push_back(std::move(object));
    } else if (std::holds_alternative<InitDone>(item)) {
      auto objects = std::move(init_objects);
      init_objects = {};
      if (w.release_revisions) objects = release_list(*w.release_revisions, std::move(objects));
      close_initial_list(channel, std::move(objects), w.uid_map);
    } else if (auto* e = std::get_if<Error>(&item)) {
      auto [code, message] = error_pair(*e);
      logging::warn(kTarget, "watcher '{}' emitted error '{}': '{}'", w.id, code, message);
      send_watch_event(channel, watch_event::Error{code, message});
      error_pending = true;
      if (code == 9002 && w.exec_retry_wait) {
        using namespace asio::experimental::awaitable_operators;
        co_await (w.exec_retry_wait() || w.token.wait());
        if (w.token.is_cancelled()) co_return;
      } else if (code == 401 || code == 403 || code == 404) {
        co_return;
      }
    }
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

  logging::debug(kTarget,
                 "watcher '{}' created for context '{}', namespace '{}', kind '{}', field_selector '{}', "
                 "'label_selector '{}'",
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
