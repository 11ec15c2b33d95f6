#pragma once
// Node drain: kubectl drain as an operation the UI can cancel by its id.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

// Resolves "completed" or "cancelled"; a cancelled drain leaves the node cordoned.
boost::asio::awaitable<void> cmd_drain_node(Invoke inv);

}  // namespace tessaryn
