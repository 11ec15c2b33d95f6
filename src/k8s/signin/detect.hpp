#pragma once
// The sign-in method of a context, and the get_sign_in command.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string_view>

#include "command/invoke.hpp"
#include "k8s/context.hpp"
#include "k8s/signin/method.hpp"
#include "platform/kube/kubeconfig.hpp"

namespace tessaryn {

ExecSpec exec_spec(const kube::ExecConfig& exec);

// The method of the exec plugin of the context's user, from the loaded locations.
std::optional<SignInMethod> sign_in_method_for_context(ConfigLocations& locations, std::string_view context);

boost::asio::awaitable<void> cmd_get_sign_in(Invoke inv);

}  // namespace tessaryn
