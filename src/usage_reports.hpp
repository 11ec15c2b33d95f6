#pragma once
// Usage figures posted to the maker's web service.
#include <boost/asio/awaitable.hpp>

#include "command/invoke.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_track_installed_crds(Invoke inv);
boost::asio::awaitable<void> cmd_track_connected_clusters(Invoke inv);

}  // namespace tessaryn
