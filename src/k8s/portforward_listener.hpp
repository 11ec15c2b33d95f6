#pragma once
// The listener of one port forward on 127.0.0.1 and the relay of each
// connection it accepts through its own port-forward session.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/cancellation.hpp"
#include "base/expected.hpp"
#include "command/command_error.hpp"
#include "platform/kube/api_client.hpp"

namespace tessaryn {

// Where a forward's connections go.
struct ForwardTarget {
  std::string id;  // the forward's, for the log
  kube::ApiClient client;
  std::string name_space;
  std::string pod;
  std::uint16_t port = 0;
};

using Acceptor = boost::asio::ip::tcp::acceptor;
using Socket = boost::asio::ip::tcp::socket;

// A listening socket on 127.0.0.1:port (0: a free port) with SO_REUSEADDR, so
// that a port left in TIME_WAIT binds again; the system's error text otherwise.
Expected<std::shared_ptr<Acceptor>, std::string> bind_loopback(boost::asio::any_io_executor ex, std::uint16_t port);

// Accepts until the token is cancelled or the task aborted, handing every
// connection to its own task at once.
boost::asio::awaitable<void> serve_port_forward(ForwardTarget target, std::shared_ptr<Acceptor> acceptor,
                                                CancellationToken token);

// Relays one accepted connection and logs its failure, with the forward's id.
boost::asio::awaitable<void> forward_connection_task(ForwardTarget target, std::shared_ptr<Socket> local,
                                                     CancellationToken token);

// Relays until both directions ended, either side failed, or the token was
// cancelled; the session's error is the failure.
boost::asio::awaitable<std::optional<CommandError>> forward_connection(ForwardTarget target,
                                                                       std::shared_ptr<Socket> local,
                                                                       CancellationToken token);

}  // namespace tessaryn
