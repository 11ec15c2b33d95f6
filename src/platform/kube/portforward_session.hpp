#pragma once
// A port-forward session to one port of a pod, over a WebSocket upgrade of the
// pod's portforward subresource with the subprotocol v4.channel.k8s.io. Every
// message is binary: a channel byte, then the payload; channel 0 carries the
// port's data and channel 1 its errors. Each channel opens with the port, two
// bytes little-endian, which is checked before any data is taken.
//
// v4 has no half-close: the session ends when either side closes it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "platform/kube/api_client.hpp"

namespace tessaryn::kube {

inline constexpr std::string_view kPortForwardProtocol = "v4.channel.k8s.io";
// The longest message the session takes from the server.
inline constexpr std::size_t kPortForwardMessageLimit = 1024 * 1024;

class PortForwardSession {
 public:
  // Upgrades GET /api/v1/namespaces/{ns}/pods/{pod}/portforward?ports={port};
  // the session runs on strand.
  static boost::asio::awaitable<Expected<PortForwardSession, FailurePtr>> open(const ApiClient& client,
                                                                              const std::string& ns,
                                                                              const std::string& pod,
                                                                              std::uint16_t port,
                                                                              boost::asio::any_io_executor strand);

  // The next bytes the pod port sent; nullopt once the server closed the
  // session. Fails when the connection breaks or the server breaks the
  // protocol (a bad initial frame, an unknown channel).
  boost::asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> read();
  // Sends bytes to the pod port; fails when the connection breaks.
  boost::asio::awaitable<FailurePtr> write(std::string_view data);
  // Closes the connection at once, from any thread; a read or write in flight fails.
  void abort() const;
  // The session's error once it ended: the error channel's text, or the
  // protocol fault read() met; empty when there was none.
  const std::string& error() const;

 private:
  struct State;
  explicit PortForwardSession(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tessaryn::kube
