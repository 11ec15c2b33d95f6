#pragma once
// Emptying the application state: the reset command, and the stop of every
// watcher and port forward that Quit runs too.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

struct TessarynState;

// Cancels every registered watcher and log stream and stops every port
// forward, emptying both collections (the reset, and Quit).
void stop_watchers_and_forwards(TessarynState& state);

boost::asio::awaitable<void> reset_app_state(TessarynState& state);

boost::asio::awaitable<void> cmd_reset_state(Invoke inv);

}  // namespace tessaryn
