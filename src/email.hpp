#pragma once
// Feedback the user writes, sent to the maker as an e-mail.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_send_email(Invoke inv);

}  // namespace tessaryn
