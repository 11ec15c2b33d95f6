#pragma once
// Exec and attach over WebSocket (v5.channel.k8s.io, v4.channel.k8s.io) and
// ephemeral containers. A container's main process (what attach reaches) is
// its command, or sh; a leading nsenter and its options are dropped, so a
// node shell's bash runs here. The main process starts at the first attach;
// its exit terminates the container in the pod's status.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

class LocalProcess;

// Whether the pod's status names a phase (clients send an empty status with a new pod).
bool has_phase(const json::object& pod);
// The status a pod created without one gets: Running and Ready, every container running.
json::object running_pod_status(const json::object& pod);

// The main process of a container spec.
std::vector<std::string> main_command(const json::object& container);

class ExecContainers {
 public:
  explicit ExecContainers(ApiHandler& api) : api_(api) {}

  // Exec, attach and ephemeralcontainers requests of pods; nullopt for any
  // other request. Called with the handler's lock held.
  std::optional<Reply> route(const std::string& method, const std::string& path, const Incoming& in);

 private:
  Reply stream(const std::string& ns, const std::string& pod, const std::string& verb, const Incoming& in);
  Reply patch_ephemeral(const std::string& ns, const std::string& pod, const Incoming& in);
  // Records the exit of a container's main process in its pod.
  void container_exited(const std::string& ns, const std::string& pod, const std::string& container, int code);

  ApiHandler& api_;
  // Main processes by "ns/pod/container"; each is kept alive by its own exit watch.
  std::map<std::string, std::weak_ptr<LocalProcess>> main_;
};

}  // namespace tessaryn::fakes
