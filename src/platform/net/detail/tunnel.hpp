#pragma once
// Proxy tunnels over a connected TCP socket: HTTP CONNECT and SOCKS5.
#include "platform/net/detail/stream_impl.hpp"

namespace tessaryn::net::detail {

// Returns nullptr once the socket carries bytes to and from target.
asio::awaitable<FailurePtr> open_tunnel(tcp::socket& socket, const ProxySettings& proxy, const Endpoint& target);

}  // namespace tessaryn::net::detail
