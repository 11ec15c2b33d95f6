#pragma once
// A port-forward session to one port of a pod, over a WebSocket upgrade of the
// pod's portforward subresource.
//
// The session asks for the tunnelled stream protocol first
// (SPDY/3.1+portforward.k8s.io): SPDY/3 frames carried as the bytes of binary
// messages, with an error stream and a data stream for the port (headers
// streamtype, port and requestid). Each side of the data stream ends with a
// FIN of its own, so the pod can be told that no more bytes come while its
// answer still flows back.
//
// A server that does not serve it is spoken to in v4.channel.k8s.io: each
// message is a channel byte and its payload, channel 0 the port's data and 1
// its errors, and each channel opens with the port (two bytes, little-endian),
// which is checked before any data is taken. v4 cannot say "no more bytes":
// the session ends when either side closes it, or when the pod sent nothing
// for a while after the local side ended.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "platform/kube/api_client.hpp"

namespace tessaryn::kube {

inline constexpr std::string_view kPortForwardTunnelProtocol = "SPDY/3.1+portforward.k8s.io";
inline constexpr std::string_view kPortForwardProtocol = "v4.channel.k8s.io";

class PortForwardSession {
 public:
  enum class Protocol { Tunnel, Channels };

  // Upgrades GET /api/v1/namespaces/{ns}/pods/{pod}/portforward?ports={port};
  // the session runs on strand, where its callers run too.
  static boost::asio::awaitable<Expected<PortForwardSession, FailurePtr>> open(const ApiClient& client,
                                                                              const std::string& ns,
                                                                              const std::string& pod,
                                                                              std::uint16_t port,
                                                                              boost::asio::any_io_executor strand);

  Protocol protocol() const;

  // Reads what the server sends next into `into` and adds to `pieces` the
  // parts of it that are the pod's bytes (pieces point into `into`). Answers
  // whether more may come: false once the pod's side ended normally (the data
  // stream's FIN; in v4 the server's close), with the last pieces still to be
  // written. Fails when the pod's stream is cut off: the connection breaks,
  // the server breaks the protocol, resets the data stream or closes the
  // session before its FIN; error() then says which, unless this side ended
  // the session (aborted()).
  boost::asio::awaitable<Expected<bool, FailurePtr>> read(boost::asio::mutable_buffer into,
                                                          std::vector<boost::asio::const_buffer>& pieces);
  // Sends bytes to the pod port; fails when the connection breaks (a fault
  // that error() keeps, as for read()).
  boost::asio::awaitable<FailurePtr> write(boost::asio::const_buffer data);
  // No more bytes go to the pod: the data stream's FIN. In v4, where nothing
  // can say so, the session ends once the pod has sent nothing for the
  // half-close limit.
  boost::asio::awaitable<FailurePtr> close_write();
  // After the relay ended: waits a bounded time for the error stream to end,
  // then closes the connection.
  boost::asio::awaitable<void> finish();
  // Closes the connection at once, from any thread; a read or write in flight fails.
  void abort() const;
  // The connection ended (closed by the server, broken, or aborted and seen so).
  bool closed() const;
  // This side ended the connection: abort(), or in v4 the quiet limit.
  bool aborted() const;
  // The session's error once it ended: the error stream's text, or the
  // protocol fault read() met; empty when there was none.
  const std::string& error() const;

  struct State;

 private:
  explicit PortForwardSession(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tessaryn::kube
