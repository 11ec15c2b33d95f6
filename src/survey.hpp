#pragma once
// The in-app survey: whether it is open, and the user's answers.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_check_survey_init(Invoke inv);
boost::asio::awaitable<void> cmd_submit_survey_response(Invoke inv);

}  // namespace tessaryn
