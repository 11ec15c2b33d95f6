#pragma once
// Tokens of the kubeconfig's auth providers: "oidc" (its id-token, valid
// until the token's own expiry) and "gcp" (its cached access-token while it is
// valid, else the token printed by its cmd-path).
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "platform/kube/exec_plugin.hpp"
#include "platform/kube/kubeconfig.hpp"

namespace tessaryn::kube {

// Failures are kind Auth.
boost::asio::awaitable<Expected<IssuedCredential, FailurePtr>> auth_provider_token(const AuthProviderConfig& provider);

// The expiry ("exp") of a JSON Web Token; nullopt when it has none or is not one.
std::optional<std::chrono::system_clock::time_point> jwt_expiry(std::string_view token);

// The value at a simple JSONPath ("{.credential.access_token}") as text.
std::optional<std::string> json_path_text(const json::value& v, std::string_view path);

}  // namespace tessaryn::kube
