#pragma once
// Port-forward sessions of the fake's pods over WebSocket, in the two
// protocols an API server serves:
//   - SPDY/3.1+portforward.k8s.io, chosen whenever it is offered: SPDY/3
//     frames as the bytes of binary messages. Each forwarded connection is a
//     pair of streams (error and data) of one request id, with the port in
//     their headers; one upgrade may carry many (as kubectl's does). Each side
//     of the data stream ends with its own FIN: the client's FIN shuts the
//     target connection down for writing, and the target's end of stream is
//     the FIN of the data stream, followed by the error stream's.
//   - v4.channel.k8s.io, as a kubelet serves it: both channels open with the
//     port, data goes on channel 0, an error text on channel 1; the session
//     closes when the target ends the connection or when the client closes.
// Pod port N is relayed to 127.0.0.1:N unless a rule says otherwise; the pod's
// deletion ends its connections.
//
// Control:
//   POST /_fake/portforward {"namespace", "pod", "port", and one of
//     "target": N,           relay to 127.0.0.1:N instead
//     "errorText": "...",    send this on the error channel or stream and end
//     "badFrame": true}      v4: open the data channel for another port;
//                            tunnel: answer the data stream with a header
//                            block that does not inflate
//   POST /_fake/portforward/tunnel {"enabled": false}   serve v4 only, as an
//                                    API server without the tunnel does
//   DELETE /_fake/portforward          forgets the rules and the sessions seen
//                                      and serves the tunnel again
//   GET /_fake/portforward/sessions    [{"id", "protocol", "namespace", "pod", "port",
//                                        "target", "toPod", "fromPod", "open", "end"}]
//     one entry per forwarded connection: a v4 session or a stream pair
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
  // GET .../pods/{pod}/portforward once the pod is known to exist; offered is
  // the request's Sec-WebSocket-Protocol.
  Reply open(const std::string& ns, const std::string& pod, const std::map<std::string, std::string>& query,
             const std::string& offered);
  Reply control(const std::string& method, const std::string& path, const std::string& body);
  // Closes the pod's open connections.
  void pod_gone(const std::string& ns, const std::string& pod);
  // Lets go of every session's target connection at once.
  void release_targets();

  struct Rule {
    std::optional<std::uint16_t> target;
    std::optional<std::string> error_text;
    bool bad_frame = false;
  };
  struct Session;
  class Tunnel;

  // A forwarded connection to the port, as the rules say, recorded.
  std::shared_ptr<Session> begin(const std::string& protocol, const std::string& ns, const std::string& pod,
                                 std::uint16_t port);

 private:
  using Key = std::tuple<std::string, std::string, std::uint16_t>;
  std::mutex mutex_;
  std::map<Key, Rule> rules_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::uint64_t next_id_ = 0;
  bool tunnel_ = true;
};

}  // namespace tessaryn::fakes
