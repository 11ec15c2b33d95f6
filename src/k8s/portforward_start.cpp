// start_portforward and is_port_available.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/logging.hpp"
#include "base/log_target.hpp"
#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "k8s/client.hpp"
#include "k8s/portforward.hpp"
#include "k8s/portforward_start.hpp"
#include "k8s/portforward_listener.hpp"
#include "k8s/portforward_target.hpp"
#include "k8s/portforward_thread.hpp"
#include "platform/kube/paths.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {

// The arguments of one start as the page sent them. target_port stays text because it may hold a
// number such as "8080" or a port name such as "http"; local_port 0 leaves the choice to the
// system.
struct StartRequest {
  std::string id, context, kind, name_space, resource_name, label_selector, target_port;
  std::uint16_t local_port = 0;
};

CommandError port_not_found(const StartRequest& r, const std::string& pod) {
  return {404, fmt::format("Port {} not found in pod {}", r.target_port, pod), false};
}

// The pod and its port: the named pod for kind "Pod", else the first pod the selector lists.
asio::awaitable<Expected<std::pair<std::string, std::uint16_t>, CommandError>> resolve_target(
    const kube::ApiClient& client, const StartRequest& r) {
  // Empty for a port name; the two branches below treat that differently.
  auto number = parse_port_number(r.target_port);
  if (r.kind == "Pod") {
    // A named pod is not fetched, so there is no port list to look a name up in: "http" ends here
    // as not found, and so does "0". A number is taken without asking whether the pod declares it.
    if (!number || *number == 0) co_return unexpected(port_not_found(r, r.resource_name));
    co_return std::pair{r.resource_name, *number};
  }
  // The empty group with v1 is the core API; the empty name makes this the path of the pod list
  // rather than of one pod.
  auto path = kube::resource_path({"", "v1", r.name_space, "pods", "", ""});
  if (!path) co_return unexpected(command_error_from_kube_error(*path.error()));
  kube::Query query;
  query.emplace_back("labelSelector", r.label_selector);
  auto list = co_await client.list(std::move(*path), std::move(query));
  if (!list) co_return unexpected(command_error_from_kube_error(*list.error()));
  const json::value* items = list->is_object() ? list->get_object().if_contains("items") : nullptr;
  if (!items || !items->is_array() || items->get_array().empty())
    co_return unexpected(CommandError{404, std::string("No pods found"), false});
  const json::value& pod = items->get_array().front();
  const json::value* metadata = pod.is_object() ? pod.get_object().if_contains("metadata") : nullptr;
  const json::value* name = metadata && metadata->is_object() ? metadata->get_object().if_contains("name") : nullptr;
  // Without a name there is nothing to address the forward to, so such an item is reported like an
  // answer that could not be decoded.
  if (!name || !name->is_string())
    co_return unexpected(command_error_from_kube_error(
        *make_failure(FailureKind::Kube, "error decoding response body: a listed pod has no name")));
  std::string pod_name(name->get_string());
  // A number wins and the pod's ports are not consulted; only a text that is no number is looked
  // up as a port name. "8080" gives 8080, "http" the containerPort of the port called http.
  auto port = number ? number : find_container_port(pod, r.target_port);
  // Both sources can yield 0, which is no port to connect to, so it is refused here for either.
  if (!port || *port == 0) co_return unexpected(port_not_found(r, pod_name));
  co_return std::pair{std::move(pod_name), *port};
}

// Asks the API server whether the current user may forward to the pod. Empty means allowed; a
// request that fails is returned as an error too, so a start goes on only after a clear yes.
asio::awaitable<std::optional<CommandError>> check_port_forward_permission(const kube::ApiClient& client,
                                                                           const std::string& ns,
                                                                           const std::string& pod) {
  kube::ApiRequest request;
  request.method = "POST";
  request.path = "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews";
  request.body = write_json(port_forward_review(ns, pod));
  auto answer = co_await client.request(std::move(request));
  if (!answer) co_return command_error_from_kube_error(*answer.error());
  co_return port_forward_review_outcome(*answer, ns, pod);
}

// Binds the port; while a stopped forward's listener still holds it, tries
// again until it is free or the wait is over.
asio::awaitable<Expected<std::shared_ptr<Acceptor>, std::string>> bind_after(asio::any_io_executor ex,
                                                                              std::uint16_t port,
                                                                              const std::optional<PortForwardEntry>& old) {
  // The first try comes without delay, and its error is final unless the forward just replaced
  // held this same fixed port. Only then can waiting help.
  auto acceptor = bind_loopback(ex, port);
  if (acceptor || !old || old->forward.local_port != port || port == 0) co_return acceptor;
  asio::steady_timer pause(ex);
  auto until = std::chrono::steady_clock::now() + timings().port_forward_rebind_wait;
  while (std::chrono::steady_clock::now() < until) {
    pause.expires_after(std::chrono::milliseconds(5));
    // as_tuple hands the wait's error back as a value instead of throwing it, so an interrupted
    // pause just leads to the next try.
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    // Each try overwrites the result, so when the time runs out the caller gets the error of the
    // last one.
    if ((acceptor = bind_loopback(ex, port))) break;
  }
  co_return acceptor;
}

// Sends the whole list, not the change. Both callers hold the port_forwards lock, so the list
// cannot change while it is built.
void emit_port_forwards(AppHandle& app, const PortForwardMap& forwards) {
  app.emit_all("tessaryn:portforward", port_forward_list(forwards));
}

// Starts one forward; empty means success. Client, target and permission are settled before the
// earlier forward under the same id is touched, so a start refused by these steps leaves that one
// running. A bind that fails comes later, when the earlier one is already stopped.
asio::awaitable<std::optional<CommandError>> open_port_forward(AppHandle& app, StartRequest r) {
  auto& state = *app.state;
  auto handle = co_await get_client(state, r.context);
  if (!handle) co_return std::move(handle.error());
  kube::ApiClient client = std::move(handle->client);
  handle->cached.reset();
  auto target = co_await resolve_target(client, r);
  if (!target) co_return std::move(target.error());
  auto& [pod, target_port] = *target;
  if (auto denied = co_await check_port_forward_permission(client, r.name_space, pod)) co_return denied;

  // A forward replaced under its id goes now, and its port is free before the bind.
  std::optional<PortForwardEntry> replaced;
  {
    // The lock covers only the extraction and is released at the end of the block, before the stop
    // and the awaited bind. An id that is not in the map gives an empty node.
    auto forwards = state.port_forwards.lock("could not lock port_forwards");
    if (auto node = forwards->extract(r.id)) replaced = std::move(node.mapped());
  }
  if (replaced) stop_port_forward(*replaced);

  // Listener and relays of this forward share this thread's strand. The reference below points
  // into the object, which the entry later keeps alive through its shared_ptr.
  auto thread = std::make_shared<RelayThread>();
  const auto& strand = thread->strand();
  auto acceptor = co_await bind_after(strand, r.local_port, replaced);
  if (!acceptor) {
    logging::error(log_target::kPortForward, "failed to bind port-forward listener: {}", acceptor.error());
    // The earlier forward has already left the map, so the page must hear of that even though this
    // start failed.
    if (replaced) {
      auto forwards = state.port_forwards.lock("could not lock port_forwards");
      emit_port_forwards(app, *forwards);
    }
    co_return CommandError{0, fmt::format("Failed to bind 127.0.0.1:{}: {}", r.local_port, acceptor.error()), false};
  }
  // Read back from the socket, because a requested port of 0 has become a real one only now.
  std::uint16_t local_port = (*acceptor)->local_endpoint().port();
  logging::debug(log_target::kPortForward, "port-forward '{}' started for context '{}' pod '{}/{}:{}' -> {}", r.id, r.context,
                 r.name_space, pod, target_port, local_port);

  PortForwardEntry entry{
      {r.id, r.context, r.kind, r.name_space, r.resource_name, pod, target_port, local_port}, thread, {}, {}};
  // The task gets the entry's own token, the one whose cancellation ends its accepting.
  entry.listener =
      spawn_task(strand, serve_port_forward({r.id, client, r.name_space, pod, target_port}, *acceptor, entry.token));
  // Taken again only after the last await and held to the end, so the insertion and the list sent
  // out belong together.
  auto forwards = state.port_forwards.lock("could not lock port_forwards");
  // A start under the same id that finished meanwhile is replaced as well.
  if (auto it = forwards->find(r.id); it != forwards->end()) {
    stop_port_forward(it->second);
    it->second = std::move(entry);
  } else {
    forwards->emplace(r.id, std::move(entry));
  }
  emit_port_forwards(app, *forwards);
  co_return std::nullopt;
}
}  // namespace

asio::awaitable<void> cmd_start_portforward(Invoke inv) {
  StartRequest r;
  r.id = arg<std::string>(inv, "id");
  r.context = arg<std::string>(inv, "context");
  r.kind = arg<std::string>(inv, "kind");
  r.name_space = arg<std::string>(inv, "namespace");
  r.resource_name = arg<std::string>(inv, "resourceName");
  r.label_selector = arg<std::string>(inv, "labelSelector");
  r.target_port = arg<std::string>(inv, "targetPort");
  r.local_port = arg<std::uint16_t>(inv, "localPort");
  // open_port_forward dereferences the state without a test, so a missing one is turned away
  // first.
  if (!inv.app->state) throw CommandFailure(CommandError{0, "state not managed", true});
  if (auto failure = co_await open_port_forward(*inv.app, std::move(r))) throw CommandFailure(std::move(*failure));
  inv.resolver.resolve(nullptr);
}

asio::awaitable<void> cmd_is_port_available(Invoke inv) {
  auto port = arg<std::uint16_t>(inv, "port");
  auto acceptor = bind_loopback(runtime_executor(), port);
  if (acceptor) (*acceptor)->close();
  inv.resolver.resolve(static_cast<bool>(acceptor));
  co_return;
}

}  // namespace tessaryn
