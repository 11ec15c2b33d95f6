#pragma once
// One API client per kubeconfig context, built on first use, shared by every
// command, watcher and stream of the context, and built again once the
// credentials it was built with have expired.
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/async_mutex.hpp"
#include "base/expected.hpp"
#include "base/guarded.hpp"
#include "command/command_error.hpp"
#include "command/invoke.hpp"
#include "k8s/api_resource.hpp"
#include "k8s/exec_retry.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/client_config.hpp"

namespace tessaryn {

struct TessarynState;

using ExecFailure = std::optional<std::pair<std::chrono::steady_clock::time_point, CommandError>>;

struct CachedClient {
  Guarded<ExecFailure> exec_failure;  // the last 9002 failure of a build, and when
  ExecRetryMemo retry;                // exec_retry_at and its wake-up

  AsyncMutex first_build;             // the single permit of the first build
  std::atomic<bool> built{false};     // set once `client` holds a client
  AsyncMutex slot;                    // held while the deadline is checked and during a rebuild
  std::optional<kube::ApiClient> client;
};

struct ClientHandle {
  std::shared_ptr<CachedClient> cached;
  kube::ApiClient client;
};

// The context's client from the cache, built or rebuilt as needed.
boost::asio::awaitable<Expected<ClientHandle, CommandError>> get_client(TessarynState& state, std::string context);

// Builds a client for the context, honouring the memo of a recent credential-plugin failure.
boost::asio::awaitable<Expected<kube::ApiClient, CommandError>> create_client(Guarded<ExecFailure>& exec_failure,
                                                                               const std::string& context,
                                                                               TessarynState& state);

// The steps of a build that adjust the loaded configuration, in their order.
// Each answers the error that stops the build.
std::optional<CommandError> adjust_exec_settings(kube::ClientConfig& config, const kube::EnvLookup& env);
void apply_certificate_rule(kube::ClientConfig& config);
void apply_proxy_bypass(kube::ClientConfig& config, const kube::EnvLookup& env);
// The user's authentication methods for the diagnostics ("token, client-certificate", "none").
std::string auth_methods_text(const json::value& auth_info);

// resolve_api_resource over a real client.
boost::asio::awaitable<Expected<ResolvedResource, CommandError>> resolve_api_resource(
    TessarynState& state, kube::ApiClient client, std::string context, std::string api_version,
    std::string kind);

// The shared wait after a credential-plugin failure, probing GET /version.
boost::asio::awaitable<void> wait_for_exec_retry(CachedClient& cached, kube::ApiClient client);

// The API server's gitVersion.
boost::asio::awaitable<Expected<std::string, CommandError>> kubernetes_version(kube::ApiClient client);

boost::asio::awaitable<void> cmd_forget_clients(Invoke inv);
boost::asio::awaitable<void> cmd_fetch_kubernetes_version(Invoke inv);

}  // namespace tessaryn
