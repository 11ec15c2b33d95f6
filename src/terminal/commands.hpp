#pragma once
// The commands of the in-application terminals.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn::terminal {

boost::asio::awaitable<void> cmd_create_session(Invoke inv);
boost::asio::awaitable<void> cmd_pty_read(Invoke inv);
// On the calling thread, so that writes reach the terminal in the order of the
// calls; it answers once its bytes are written, holding no thread meanwhile.
void cmd_pty_write(Invoke& inv);
boost::asio::awaitable<void> cmd_pty_resize(Invoke inv);
boost::asio::awaitable<void> cmd_close_session(Invoke inv);
boost::asio::awaitable<void> cmd_get_all_sessions(Invoke inv);

}  // namespace tessaryn::terminal
