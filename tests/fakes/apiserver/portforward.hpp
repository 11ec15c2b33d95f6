#pragma once
// Port-forward sessions of the fake's pods over WebSocket (v4.channel.k8s.io),
// as a kubelet serves them: both channels open with the port, data goes on
// channel 0, an error text on channel 1. Pod port N is relayed to 127.0.0.1:N
// unless a rule says otherwise; the session closes when the target ends the
// connection, when the client closes, or when the pod is deleted.
//
// Control:
//   POST /_fake/portforward {"namespace", "pod", "port", and one of
//     "target": N,           relay to 127.0.0.1:N instead
//     "errorText": "...",    send this on the error channel and close
//     "badFrame": true}      open the data channel for another port
//   DELETE /_fake/portforward          forgets the rules and the sessions seen
//   GET /_fake/portforward/sessions    [{"id", "namespace", "pod", "port", "target",
//                                        "toPod", "fromPod", "open", "end"}]
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

class PortForwards {
 public:
  PortForwards();
  ~PortForwards();
  // GET .../pods/{pod}/portforward once the pod is known to exist.
  Reply open(const std::string& ns, const std::string& pod, const std::map<std::string, std::string>& query);
  Reply control(const std::string& method, const std::string& path, const std::string& body);
  // Closes the pod's open sessions.
  void pod_gone(const std::string& ns, const std::string& pod);

  struct Rule {
    std::optional<std::uint16_t> target;
    std::optional<std::string> error_text;
    bool bad_frame = false;
  };
  struct Session;

 private:
  using Key = std::tuple<std::string, std::string, std::uint16_t>;
  std::shared_ptr<Session> begin(const std::string& ns, const std::string& pod, std::uint16_t port, Rule rule);
  std::mutex mutex_;
  std::map<Key, Rule> rules_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::uint64_t next_id_ = 0;
};

}  // namespace tessaryn::fakes
