#pragma once
// The kubeconfig document: clusters, users and contexts by name, with the
// preferences, extensions, current context, kind and apiVersion, read from
// YAML, merged across files (the first definition of a name wins) and written
// as JSON in the kubeconfig's own key names.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace tessaryn::kube {

struct NamedExtension {
  std::string name;
  json::value extension;  // any value
};
using Extensions = std::optional<std::vector<NamedExtension>>;

struct Cluster {
  std::optional<std::string> server;
  std::optional<std::string> certificate_authority;       // "certificate-authority" (a file)
  std::optional<std::string> certificate_authority_data;  // "certificate-authority-data" (base64 PEM)
  std::optional<bool> insecure_skip_tls_verify;
  std::optional<std::string> tls_server_name;
  std::optional<std::string> proxy_url;
  std::optional<bool> disable_compression;
  Extensions extensions;
};

struct NamedCluster {
  std::string name;
  std::optional<Cluster> cluster;
};

struct AuthProviderConfig {
  std::string name;
  std::vector<std::pair<std::string, std::string>> config;
};

struct ExecEnvVar {
  std::string name;
  std::string value;
};

struct ExecConfig {
  std::optional<std::string> api_version;  // "apiVersion"
  std::optional<std::string> command;
  std::optional<std::vector<std::string>> args;
  std::optional<std::vector<ExecEnvVar>> env;
  std::optional<std::string> install_hint;  // "installHint"
  std::optional<bool> provide_cluster_info;  // "provideClusterInfo"
  std::optional<std::string> interactive_mode;  // "interactiveMode"
};

struct AuthInfo {
  std::optional<std::string> client_certificate;       // file
  std::optional<std::string> client_certificate_data;  // base64 PEM
  std::optional<std::string> client_key;               // file
  std::optional<std::string> client_key_data;          // base64 PEM, secret
  std::optional<std::string> token;                    // secret
  std::optional<std::string> token_file;               // "tokenFile"
  std::optional<std::string> impersonate;              // "as"
  std::optional<std::string> impersonate_uid;          // "as-uid"
  std::optional<std::vector<std::string>> impersonate_groups;  // "as-groups"
  std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> impersonate_user_extra;  // "as-user-extra"
  std::optional<std::string> username;
  std::optional<std::string> password;  // secret
  std::optional<AuthProviderConfig> auth_provider;  // "auth-provider"
  std::optional<ExecConfig> exec;
  Extensions extensions;
};

struct NamedAuthInfo {
  std::string name;
  std::optional<AuthInfo> user;
};

struct Context {
  std::string cluster;
  std::optional<std::string> user;
  std::optional<std::string> namespace_;  // "namespace"
  Extensions extensions;
};

struct NamedContext {
  std::string name;
  std::optional<Context> context;  // absent: an entry without details
};

struct Kubeconfig {
  std::optional<std::string> api_version;  // "apiVersion"
  std::optional<std::string> kind;
  std::optional<json::value> preferences;
  std::vector<NamedCluster> clusters;
  std::vector<NamedAuthInfo> users;
  std::vector<NamedContext> contexts;
  std::optional<std::string> current_context;  // "current-context"
  Extensions extensions;
};

struct KubeconfigError {
  std::string message;
};
using KubeconfigResult = std::variant<Kubeconfig, KubeconfigError>;

// Reads YAML text: every document of the stream, merged in order. An empty
// stream is an empty document. Failures read "failed to parse kubeconfig YAML: {}".
KubeconfigResult parse_kubeconfig(std::string_view yaml);

// The largest kubeconfig file read.
inline constexpr std::size_t kKubeconfigFileLimit = 64 * 1024 * 1024;

// Reads one file. Relative certificate, key and token file paths, and a
// relative exec command that holds a '/', are taken relative to the file's
// directory. A file that cannot be read (also one that is no regular file or
// is larger than kKubeconfigFileLimit) fails with "failed to read kubeconfig
// from {}: {}" (the path in double quotes, escaped as in a debug string, then
// the reason).
KubeconfigResult read_kubeconfig_file(const std::filesystem::path& path);

// Merges next into base: clusters, users and contexts whose name base already
// holds are dropped; kind, apiVersion, preferences, current-context and
// extensions keep the first value that is set. Two kinds or apiVersions that
// are both set and differ cannot be merged.
std::optional<KubeconfigError> merge_kubeconfig(Kubeconfig& base, Kubeconfig next);

// The first entry with exactly this name, or nullptr.
const NamedContext* find_context(const Kubeconfig& config, std::string_view name);
const NamedCluster* find_cluster(const Kubeconfig& config, std::string_view name);
const NamedAuthInfo* find_user(const Kubeconfig& config, std::string_view name);

// The fixed text that stands for a secret value in masked output.
inline constexpr std::string_view kSecretMask = "********";

enum class Secrets { Clear, Masked };

// The document as JSON, keys in the kubeconfig's names; "clusters", "users"
// and "contexts" are always arrays. Masked: tokens, passwords, client-key
// data, auth-provider secrets, exec environment values and the exec arguments
// given to --password, --token or --client-secret become kSecretMask.
json::value kubeconfig_to_json(const Kubeconfig& config, Secrets secrets);
json::value auth_info_to_json(const AuthInfo& user, Secrets secrets);

// A text as a debug string: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(std::string_view text);
// A path as a debug string (invalid bytes replaced).
std::string quoted_path(const std::filesystem::path& path);
// Texts as a debug list: ["a", "b"].
std::string debug_list(const std::vector<std::string>& texts);
std::string debug_list(const std::vector<std::filesystem::path>& paths);

}  // namespace tessaryn::kube
