/*
 * Hands out a Kubernetes client per context from a shared cache, building it when it is missing or
 * its credentials have run out. get_client finds the cache entry, create_client consults the memo
 * of a recent credential-plugin failure, and build_client loads the kubeconfig, adjusts it and
 * builds the client. Failures travel back as CommandError values, which the version command throws
 * as CommandFailure. Each entry has its own locks, so a slow build for one context does not hold
 * up another. Version and resource lookups work on the copy of the client that a handle carries.
 */
#include "k8s/client.hpp"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <array>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "k8s/context.hpp"
#include "platform/kube/exec_plugin.hpp"
#include "platform/net/no_proxy.hpp"
#include "platform/net/url.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {
constexpr const char* kExecFailureLock = "could not lock exec_failure";
constexpr auto kConnectTimeout = std::chrono::seconds(10);

// Prompts that ask a person to finish a login in a browser; adjust_exec_settings passes them on as
// the plugin's stop phrases.
constexpr std::array<std::string_view, 3> kDeviceCodePhrases{
    "and enter the code",
    "enter the following code when asked in your browser",
    "please visit the following url in your browser",
};

// Null and an empty string, array or object count as absent, while false and 0 count as present.
bool present(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return false;
  if (v->is_string()) return !v->get_string().empty();
  if (v->is_array()) return !v->get_array().empty();
  if (v->is_object()) return !v->get_object().empty();
  return true;
}

// Returns a copy, so the lock is free again before the caller acts on it. Age alone decides
// whether the memo still counts, and the steady clock keeps that age right when the system time is
// changed.
std::optional<CommandError> memo_copy(Guarded<ExecFailure>& exec_failure) {
  auto memo = exec_failure.lock(kExecFailureLock);
  if (*memo && std::chrono::steady_clock::now() - (*memo)->first < timings().exec_failure_memo) return (*memo)->second;
  return std::nullopt;
}

// Steps 2 to 11 of a build.
asio::awaitable<Expected<kube::ApiClient, CommandError>> build_client(const std::string& context, TessarynState& state) {
  auto resolved = resolve_context(state.config_locations, context);
  if (!resolved) {
    std::string message = fmt::format("Kubernetes context '{}' was not found in loaded kubeconfig locations.", context);
    logging::warn(log_target::kClient, "{}", message);
    co_return unexpected(CommandError{0, message, true});
  }
  const auto& doc = resolved->document;
  logging::debug(log_target::kClient, "Creating Kubernetes client for context '{}' from {} kubeconfig file(s): {}", context,
                 resolved->files.size(), kube::debug_list(resolved->files));
  // These lookups serve only the log line, so they are skipped when debug logging is off.
  if (logging::enabled(logging::Level::Debug)) {
    std::string cluster, user;
    if (const auto* c = kube::find_context(doc, context); c && c->context) {
      cluster = c->context->cluster;
      user = c->context->user.value_or("");
    }
    logging::debug(log_target::kClient, "Context '{}' resolves to cluster='{}', user='{}' (clusters={}, auth_infos={}, contexts={})",
                   context, cluster, user, doc.clusters.size(), doc.users.size(), doc.contexts.size());
  }

  auto loaded = kube::load_client_config(doc, context);
  if (!loaded) co_return unexpected(CommandError{0, error_chain_message(*loaded.error()), true});
  kube::ClientConfig config = std::move(*loaded);

  if (logging::enabled(logging::Level::Debug)) {
    // The user entry is converted with its secrets masked because the result is used for a log
    // line; the cluster URL gets the same care through mask_userinfo.
    json::value user = kube::auth_info_to_json(config.user, kube::Secrets::Masked);
    logging::debug(log_target::kClient,
                   "Resolved runtime config for context '{}': cluster_url='{}', auth_methods={}, has_proxy={}, "
                   "has_root_cert={}",
                   context, net::mask_userinfo(config.cluster_url), auth_methods_text(user), config.proxy_url.has_value(),
                   !config.root_certs.empty());
  }

  // The adjustments must all be made before the build, which takes the configuration by move. The
  // exec check can end the build early, so it goes first.
  if (auto e = adjust_exec_settings(config, kube::process_env)) co_return unexpected(*e);
  apply_certificate_rule(config);
  apply_proxy_bypass(config, kube::process_env);
  config.timeouts.connect = kConnectTimeout;
  config.user_agent = state.user_agent;

  auto client = co_await kube::ApiClient::build(runtime_executor(), std::move(config));
  if (!client) co_return unexpected(command_error_from_kube_error(*client.error()));
  co_return std::move(*client);
}
}  // namespace

// Names the methods in a fixed order, whatever the order of the keys. An input that is not an
// object is read as an empty one and gives "none". With a token, an empty username and a
// client-key the result is "token, client-certificate": the empty name is dropped, and one of the
// four certificate keys is enough.
std::string auth_methods_text(const json::value& auth_info) {
  static const json::object empty;
  const json::object& o = auth_info.is_object() ? auth_info.get_object() : empty;
  std::vector<std::string_view> methods;
  if (present(o, "exec")) methods.push_back("exec");
  bool user = present(o, "username"), password = present(o, "password");
  if (user && password) methods.push_back("username/password");
  else if (user) methods.push_back("username");
  else if (password) methods.push_back("password");
  if (present(o, "token")) methods.push_back("token");
  if (present(o, "tokenFile")) methods.push_back("token_file");
  if (present(o, "client-certificate") || present(o, "client-certificate-data") || present(o, "client-key") ||
      present(o, "client-key-data"))
    methods.push_back("client-certificate");
  if (present(o, "auth-provider")) methods.push_back("auth-provider");
  if (methods.empty()) return "none";
  std::string out;
  for (size_t i = 0; i < methods.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", methods[i]);
  return out;
}

// Looks the plugin's executable up ahead of the build, so a missing one gives a message that names
// it. A configuration without an exec section passes untouched.
std::optional<CommandError> adjust_exec_settings(kube::ClientConfig& config, const kube::EnvLookup& env) {
  if (!config.exec) return std::nullopt;
  auto& exec = *config.exec;
  exec.stop_phrases.assign(kDeviceCodePhrases.begin(), kDeviceCodePhrases.end());
  // Inside an AppImage these variables can point into the image, and a plugin written in Python
  // would then load the wrong modules.
  if (env("APPIMAGE")) exec.env_remove = {"PYTHONPATH", "PYTHONHOME"};
  if (!exec.command) return CommandError{0, "Missing `command` in kubeconfig exec auth", true};
  const std::string& command = *exec.command;
  auto path = env("PATH");
  // An absolute path is tested by itself first, so that its error speaks of the file and not of
  // PATH.
  if (!command.empty() && command[0] == '/' && !kube::locate_command(command, std::nullopt))
    return CommandError{0, fmt::format("Unable to authenticate because the executable '{}' was not found.", command),
                        true};
  bool found = path && kube::locate_command(command, path);
  if (!found) {
    logging::error(log_target::kClient, "Unable to authenticate because the executable '{}' was not found in PATH: {}", command,
                   path.value_or(""));
    return CommandError{0,
                        fmt::format("executable '{}' not found in PATH. Change to absolute path in your kubeconfig "
                                    "or update your PATH variables.",
                                    command),
                        true};
  }
  return std::nullopt;
}

// One certificate that counts as an authority keeps the whole list, the others included. When none
// does, the list is emptied, so a lone server certificate is dropped.
void apply_certificate_rule(kube::ClientConfig& config) {
  if (config.root_certs.empty()) return;
  for (const auto& der : config.root_certs)
    if (kube::counts_as_authority(der)) return;
  config.root_certs.clear();
}

// Drops the proxy when the no-proxy value of the environment covers the cluster's host and port.
// Without a proxy or without such a value nothing changes.
void apply_proxy_bypass(kube::ClientConfig& config, const kube::EnvLookup& env) {
  if (!config.proxy_url) return;
  auto value = kube::no_proxy_value(env);
  if (!value) return;
  auto bypass = net::ProxyBypass::parse(*value);
  // A URL may leave the port out, but the match needs one, so the default of its scheme is used.
  std::uint16_t port = config.url.port.value_or(net::default_port(config.url.scheme));
  if (bypass.matches(config.url.host, port)) config.proxy_url.reset();
}

asio::awaitable<Expected<kube::ApiClient, CommandError>> create_client(Guarded<ExecFailure>& exec_failure,
                                                                        const std::string& context,
                                                                        TessarynState& state) {
  if (auto copy = memo_copy(exec_failure)) {
    logging::debug(log_target::kClient, "Exec plugin of context '{}' failed moments ago, not running it again", context);
    co_return unexpected(*copy);
  }
  auto result = co_await build_client(context, state);
  // Only a credential-plugin failure is remembered, so that callers arriving together do not each
  // start the plugin again. Other errors leave the memo alone, and the next call makes a full
  // attempt.
  if (!result && result.error().code == kCodeCredentialPlugin)
    *exec_failure.lock(kExecFailureLock) = std::make_pair(std::chrono::steady_clock::now(), result.error());
  co_return result;
}

asio::awaitable<Expected<ClientHandle, CommandError>> get_client(TessarynState& state, std::string context) {
  std::shared_ptr<CachedClient> cached;
  {
    // The map's lock covers just the lookup. The shared_ptr keeps the entry usable after the lock
    // is released, even if cmd_forget_clients erases it meanwhile.
    auto guard = co_await state.client_cache.mutex.lock();
    auto& entry = state.client_cache.value[context];
    if (!entry) entry = std::make_shared<CachedClient>();
    cached = entry;
  }
  // The acquire load pairs with the release store below, so a caller that sees true also sees the
  // stored client and can skip first_build altogether.
  if (!cached->built.load(std::memory_order_acquire)) {
    auto permit = co_await cached->first_build.lock();
    // Checked again under the permit: callers that waited here while another one built the client
    // must not build a second. After a failed build the flag is still false, so the next waiter
    // tries for itself, subject to the failure memo.
    if (!cached->built.load(std::memory_order_acquire)) {
      auto built = co_await create_client(cached->exec_failure, context, state);
      if (!built) co_return unexpected(built.error());
      logging::info(log_target::kClient, "Created new Kubernetes client for context '{}'", context);
      {
        auto slot = co_await cached->slot.lock();
        cached->client = std::move(*built);
      }
      cached->built.store(true, std::memory_order_release);
    }
  }
  // The slot stays locked through the rebuild, so callers that meet an expired client wait and
  // then find the new deadline instead of each rebuilding.
  auto slot = co_await cached->slot.lock();
  // No deadline means the client is kept without a time limit. The deadline is a wall-clock time,
  // hence system_clock here and not the steady clock of the memo.
  auto deadline = cached->client->credential_deadline();
  if (deadline && std::chrono::system_clock::now() >= *deadline) {
    logging::info(log_target::kClient, "Kubernetes client for context '{}' has expired, creating a new one", context);
    auto rebuilt = co_await create_client(cached->exec_failure, context, state);
    // The old client stays in place after a failed rebuild; its deadline is still past, so the
    // next call tries again.
    if (!rebuilt) co_return unexpected(rebuilt.error());
    cached->client = std::move(*rebuilt);
  }
  // The handle gets its own copy of the client, made under the lock, so a later rebuild does not
  // replace it in the middle of a request.
  co_return ClientHandle{cached, *cached->client};
}

namespace {
// Discovery requests over the real client.
class ClientDiscovery : public DiscoveryClient {
 public:
  explicit ClientDiscovery(const kube::ApiClient& c) : client_(c) {}
  asio::awaitable<Expected<json::value, FailurePtr>> get_json(std::string path, std::string accept) override {
    kube::ApiRequest r;
    r.path = std::move(path);
    r.accept = std::move(accept);
    co_return co_await client_.request(std::move(r));
  }

 private:
  // Held by reference: the client must outlive this object and the requests awaited through it.
  const kube::ApiClient& client_;
};
}  // namespace

asio::awaitable<Expected<ResolvedResource, CommandError>> resolve_api_resource(
    TessarynState& state, kube::ApiClient client, std::string context, std::string api_version,
    std::string kind) {
  // The client parameter lives in this coroutine's frame until the awaited call ends, which keeps
  // the reference in discovery valid.
  ClientDiscovery discovery(client);
  co_return co_await resolve_api_resource(state, discovery, context, api_version, kind);
}

asio::awaitable<Expected<std::string, CommandError>> kubernetes_version(kube::ApiClient client) {
  kube::ApiRequest r;
  r.path = "/version";
  auto v = co_await client.request(std::move(r));
  if (!v) co_return unexpected(command_error_from_kube_error(*v.error()));
  // A reply that is not an object, or whose gitVersion is not a string, is reported like a body
  // that could not be decoded.
  const json::value* git = v->is_object() ? v->get_object().if_contains("gitVersion") : nullptr;
  if (!git || !git->is_string())
    co_return unexpected(command_error_from_kube_error(
        *make_failure(FailureKind::Kube, "error decoding response body: missing field `gitVersion`")));
  co_return std::string(git->get_string());
}

asio::awaitable<void> wait_for_exec_retry(CachedClient& cached, kube::ApiClient client) {
  // The probe answers 0 on success and otherwise the error's code. It captures the client by
  // reference, which holds because this coroutine awaits the wait that uses it.
  ExecProbe probe = [&client]() -> asio::awaitable<std::uint16_t> {
    auto v = co_await kubernetes_version(client);
    co_return v ? std::uint16_t{0} : v.error().code;
  };
  co_await wait_for_exec_retry(cached.retry, probe);
}

asio::awaitable<void> cmd_forget_clients(Invoke inv) {
  auto contexts = arg<std::vector<std::string>>(inv, "contexts");
  if (!inv.app->state) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  auto& state = *inv.app->state;
  {
    auto guard = co_await state.client_cache.mutex.lock();
    // Erasing only drops the cache's share of an entry, so handles already given out keep working.
    // The next get_client starts with a fresh entry, without the old client or failure memo.
    // Unknown names are ignored.
    for (const auto& name : contexts) state.client_cache.value.erase(name);
  }
  inv.resolver.resolve(nullptr);
}

asio::awaitable<void> cmd_fetch_kubernetes_version(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  if (!inv.app->state) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  auto handle = co_await get_client(*inv.app->state, context);
  if (!handle) throw CommandFailure(handle.error());
  kube::ApiClient client = std::move(handle->client);
  // Only the client is needed from here on, so the hold on the cache entry is given up before the
  // request starts.
  handle->cached.reset();
  auto version = co_await kubernetes_version(client);
  if (!version) throw CommandFailure(version.error());
  inv.resolver.resolve(json::string(*version));
}

}  // namespace tessaryn
