#pragma once
// The runtime configuration of an API client, loaded from one kubeconfig
// document for one context: the cluster's address, its certificate
// authorities and TLS options, the proxy, the user's credentials and the
// connection time-outs. Certificate files are read while loading.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "base/timings.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "platform/net/stream.hpp"
#include "platform/net/url.hpp"

namespace tessaryn::kube {

// Reads one environment variable; nullopt when it is unset. Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::optional<std::string> process_env(const std::string& name);

inline constexpr std::string_view kExecV1 = "client.authentication.k8s.io/v1";
inline constexpr std::string_view kExecV1beta1 = "client.authentication.k8s.io/v1beta1";

// How a credential plugin is run.
struct ExecSettings {
  std::string api_version;  // of the ExecCredential exchanged with the plugin
  std::optional<std::string> command;
  std::vector<std::string> args;
  std::vector<ExecEnvVar> env;            // set on top of the inherited environment
  std::vector<std::string> env_remove;    // removed from the inherited environment
  // Lines of the plugin's error output that contain one of these (compared in
  // lower case) stop the plugin: it waits for someone to sign in.
  std::vector<std::string> stop_phrases;
  bool provide_cluster_info = false;
  std::chrono::milliseconds time_limit = timings().credential_plugin_limit;
};

struct ClientConfig {
  std::string cluster_url;  // as written in the kubeconfig
  net::Url url;
  std::string default_namespace = "default";
  std::vector<std::string> root_certs;  // DER certificates of the cluster's authorities
  bool insecure_skip_tls_verify = false;
  std::string tls_server_name;
  std::optional<std::string> proxy_url;  // parses as a URL; the protocol is checked when building

  AuthInfo user;                       // the user entry as written (empty for no user)
  std::optional<ExecSettings> exec;    // from user.exec
  std::string client_cert_pem;         // from file or data
  std::string client_key_pem;
  json::value exec_cluster_info;       // the cluster part of KUBERNETES_EXEC_INFO

  // As loaded: no connect or read limit, 295 s per write.
  net::Timeouts timeouts{std::nullopt, std::nullopt, std::chrono::milliseconds(295'000)};
  std::string user_agent;
};

// Loads the configuration of the named context. Failures (kind Kube) carry a
// one-line text: an unknown context, cluster or user, a missing or bad server
// address, an unreadable certificate file, bad certificate data, a bad proxy URL.
Expected<ClientConfig, FailurePtr> load_client_config(const Kubeconfig& document, std::string_view context,
                                                      const EnvLookup& env = process_env);

// The most a certificate, key or token file named by a kubeconfig may hold.
inline constexpr std::size_t kCredentialFileLimit = 16 * 1024 * 1024;

// Reads a certificate, key or token file that a kubeconfig names, without
// blocking on a FIFO or device in its place. A failure of the given kind says
// "failed to read the {what} file '{path}'", its cause why.
Expected<std::string, FailurePtr> read_credential_file(const std::string& path, std::string_view what,
                                                       FailureKind kind);

// NO_PROXY, else no_proxy when NO_PROXY is unset, not UTF-8 or empty; nullopt when neither has a value.
std::optional<std::string> no_proxy_value(const EnvLookup& env);

// The DER bodies of the CERTIFICATE blocks of a PEM text.
std::vector<std::string> pem_certificates(std::string_view pem);
// DER certificates as one PEM text.
std::string certificates_pem(const std::vector<std::string>& der);
// Whether a certificate counts as an authority: it cannot be read as X.509, or
// it has exactly one basic-constraints extension and that one says CA.
bool counts_as_authority(std::string_view der);

}  // namespace tessaryn::kube
