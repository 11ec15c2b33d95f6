#pragma once
// Changing Helm releases through the user's helm: upgrade (cancellable),
// rollback, uninstall, and the chart versions of the configured repositories.
#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "command/invoke.hpp"

namespace tessaryn {

// A name helm takes as a release name: a lower-case DNS-1123 subdomain of at most 53 characters.
bool is_helm_release_name(std::string_view name);

boost::asio::awaitable<void> cmd_upgrade_helm_release(Invoke inv);
boost::asio::awaitable<void> cmd_rollback_helm_release(Invoke inv);
boost::asio::awaitable<void> cmd_uninstall_helm_release(Invoke inv);
boost::asio::awaitable<void> cmd_list_chart_versions(Invoke inv);

}  // namespace tessaryn
