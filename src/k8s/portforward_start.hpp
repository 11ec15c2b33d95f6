#pragma once
// The commands that start a port forward and test a local port.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_start_portforward(Invoke inv);
boost::asio::awaitable<void> cmd_is_port_available(Invoke inv);

}  // namespace tessaryn
