/*
 * Stops and lists the active port forwards; both commands take the registry's lock, and both build
 * their JSON through port_forward_list, so the UI gets the same form from an event as from a
 * reply.
 */
#include "k8s/portforward.hpp"

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "command/args.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

json::value port_forward_to_json(const PortForward& pf) {
  json::object o;
  o["id"] = pf.id;
  o["context"] = pf.context;
  o["kind"] = pf.kind;
  o["namespace"] = pf.name_space;
  o["name"] = pf.name;
  o["pod_name"] = pf.pod_name;
  o["target_port"] = pf.target_port;
  o["local_port"] = pf.local_port;
  return o;
}

json::array port_forward_list(const PortForwardMap& forwards) {
  json::array a;
  a.reserve(forwards.size());
  // The map is ordered by its key, so the list keeps a stable order between calls.
  for (const auto& [id, entry] : forwards) a.push_back(port_forward_to_json(entry.forward));
  return a;
}

void stop_port_forward(PortForwardEntry& entry) {
  entry.token.cancel();
  entry.listener.abort();
}

void cmd_abort_portforward(Invoke& inv) {
  auto id = arg<std::string>(inv, "id");
  auto forwards = inv.app->state->port_forwards.lock("could not lock port_forwards");
  if (auto it = forwards->find(id); it != forwards->end()) {
    logging::debug(log_target::kPortForward, "port-forward '{}' was aborted", id);
    stop_port_forward(it->second);
    // Stopped before it is erased, because erasing destroys the token and the listener handle.
    forwards->erase(it);
  } else {
    logging::debug(log_target::kPortForward, "no port-forward to abort with id {}", id);
  }
  // Sent for an unknown id as well, and still under the lock, so the list matches the registry.
  inv.app->emit_all("tessaryn:portforward", port_forward_list(*forwards));
  inv.resolver.resolve(nullptr);
}

void cmd_list_all_portforward(Invoke& inv) {
  json::array list;
  {
    // The lock ends with this block, before the reply goes out.
    auto forwards = inv.app->state->port_forwards.lock("could not lock port_forwards");
    list = port_forward_list(*forwards);
  }
  inv.resolver.resolve(std::move(list));
}

}  // namespace tessaryn
