/*
 * Resolves one kubeconfig context into a ClientConfig by following its names to a cluster and a
 * user, then reading the certificates, credentials and proxy they give. The first problem ends the
 * load with a Kube failure, so a caller never gets a half-filled configuration. The PEM helpers
 * turn authority text into the DER list kept in the configuration and back into text for the
 * cluster description handed to a credential plugin. Environment variables are read through the
 * lookup passed in, and matter only for the proxy.
 */
#include "platform/kube/client_config.hpp"
#include "platform/process/environment.hpp"

#include <fmt/format.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>

#include "base/codec.hpp"
#include "base/text.hpp"
#include "platform/host/files.hpp"

namespace tessaryn::kube {

namespace {

FailurePtr config_failure(std::string message, FailurePtr cause = nullptr) {
  return make_failure(FailureKind::Kube, std::move(message), std::move(cause));
}

// A "-data" member: base64 of PEM text.
Expected<std::string, FailurePtr> decode_data(const std::string& data, std::string_view key) {
  // Surrounding whitespace is trimmed before decoding. The result is not checked to be PEM; the
  // key name serves only the error text.
  std::string error;
  auto decoded = base64_decode(trim_ascii(data), &error);
  if (!decoded) return unexpected(config_failure(fmt::format("invalid {}: {}", key, error)));
  return *decoded;
}

// File first, else data; empty when neither is given.
Expected<std::string, FailurePtr> file_or_data(const std::optional<std::string>& file,
                                               const std::optional<std::string>& data, std::string_view what,
                                               std::string_view data_key) {
  // A named file that cannot be read is an error; the data member is not tried in its place.
  if (file && !file->empty()) return read_credential_file(*file, what, FailureKind::Kube);
  if (data && !data->empty()) return decode_data(*data, data_key);
  return std::string();
}

// A variable set to nothing counts as unset, so an empty HTTPS_PROXY still lets https_proxy apply.
std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (v && !v->empty()) return v;
  return std::nullopt;
}

// Optional members are left out when the kubeconfig does not set them, rather than written as
// defaults. The authorities come from the loaded list, so those given as a file also reach the
// plugin as data: DER to PEM, then the whole PEM text in base64 once more.
json::value exec_cluster_json(const Cluster& c, const std::vector<std::string>& roots) {
  json::object o;
  o["server"] = c.server.value_or("");
  if (c.tls_server_name) o["tls-server-name"] = *c.tls_server_name;
  if (c.insecure_skip_tls_verify) o["insecure-skip-tls-verify"] = *c.insecure_skip_tls_verify;
  if (!roots.empty()) o["certificate-authority-data"] = base64_encode(certificates_pem(roots));
  if (c.proxy_url) o["proxy-url"] = *c.proxy_url;
  if (c.disable_compression) o["disable-compression"] = *c.disable_compression;
  if (c.extensions)
    for (const auto& e : *c.extensions)
      if (e.name == "client.authentication.k8s.io/exec") o["config"] = e.extension;
  return o;
}

}  // namespace

Expected<std::string, FailurePtr> read_credential_file(const std::string& path, std::string_view what,
                                                       FailureKind kind) {
  auto file = host::read_regular_file(path, kCredentialFileLimit);
  if (file.ok()) return std::move(file.data);
  // The outer message names the file and its role; the reason, such as the size limit, travels in
  // the cause.
  return unexpected(make_failure(kind, fmt::format("failed to read the {} file '{}'", what, path),
                                 make_io_failure(IoKind::Other, host::read_failure_text(file.error, kCredentialFileLimit))));
}

std::optional<std::string> process_env(const std::string& name) { return process::environment_variable(name); }

std::optional<std::string> no_proxy_value(const EnvLookup& env) {
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    auto v = env(name);
    if (v && !v->empty() && is_valid_utf8(*v)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> pem_certificates(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  std::vector<std::string> out;
  size_t pos = 0;
  // Text outside the markers is ignored. A BEGIN with no END after it stops the scan, and the
  // blocks found before it are kept.
  while ((pos = pem.find(begin, pos)) != std::string_view::npos) {
    size_t body = pos + begin.size();
    size_t stop = pem.find(end, body);
    if (stop == std::string_view::npos) break;
    std::string b64;
    for (char c : pem.substr(body, stop - body))
      if (!std::isspace(static_cast<unsigned char>(c))) b64 += c;
    // A block that is not base64 is kept as its raw text: it counts as an
    // authority and fails later, when the TLS settings are built.
    auto der = base64_decode(b64);
    out.push_back(der ? std::move(*der) : std::move(b64));
    pos = stop + end.size();
  }
  return out;
}

std::string certificates_pem(const std::vector<std::string>& der) {
  std::string out;
  for (const auto& d : der) {
    std::string b64 = base64_encode(d);
    out += "-----BEGIN CERTIFICATE-----\n";
    // PEM lines hold 64 characters: a 100-byte certificate encodes to 136, written as lines of 64,
    // 64 and 8.
    for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
    out += "-----END CERTIFICATE-----\n";
  }
  return out;
}

bool counts_as_authority(std::string_view der) {
  // d2i_X509 advances the pointer it is given, so it gets a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x) return true;
  bool ca = false;
  int first = X509_get_ext_by_NID(x, NID_basic_constraints, -1);
  // The second search starts after the first hit; finding another means the extension is
  // duplicated, and the certificate then does not count as an authority.
  if (first >= 0 && X509_get_ext_by_NID(x, NID_basic_constraints, first) < 0) {
    // The decoded extension is a new object freed here, while the one from X509_get_ext still
    // belongs to the certificate, which must therefore be freed last.
    auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509V3_EXT_d2i(X509_get_ext(x, first)));
    if (bc) {
      ca = bc->ca != 0;
      BASIC_CONSTRAINTS_free(bc);
    }
  }
  X509_free(x);
  return ca;
}

Expected<ClientConfig, FailurePtr> load_client_config(const Kubeconfig& doc, std::string_view context_name,
                                                      const EnvLookup& env) {
  // An entry that exists but has no body is reported like a missing one, for contexts and clusters
  // alike.
  const NamedContext* ctx = find_context(doc, context_name);
  if (!ctx || !ctx->context)
    return unexpected(config_failure(fmt::format("context '{}' was not found in the kubeconfig", context_name)));
  const Context& context = *ctx->context;
  const NamedCluster* nc = find_cluster(doc, context.cluster);
  if (!nc || !nc->cluster)
    return unexpected(config_failure(fmt::format("cluster '{}' of context '{}' was not found in the kubeconfig",
                                                 context.cluster, context_name)));
  const Cluster& cluster = *nc->cluster;

  ClientConfig cfg;
  if (!cluster.server || cluster.server->empty())
    return unexpected(config_failure(fmt::format("cluster '{}' has no server address", context.cluster)));
  cfg.cluster_url = *cluster.server;
  auto url = net::parse_url(cfg.cluster_url);
  // Only http and https are accepted. The error masks the user part of the address so that a
  // password in it does not end up in messages.
  if (!url || (url->scheme != "https" && url->scheme != "http"))
    return unexpected(config_failure(fmt::format("invalid cluster URL '{}'", net::mask_userinfo(cfg.cluster_url))));
  cfg.url = *url;
  // A missing or empty namespace leaves the "default" that ClientConfig starts with.
  if (context.namespace_ && !context.namespace_->empty()) cfg.default_namespace = *context.namespace_;

  auto ca = file_or_data(cluster.certificate_authority, cluster.certificate_authority_data, "certificate authority",
                         "certificate-authority-data");
  if (!ca) return unexpected(ca.error());
  // No authority at all is allowed and leaves the list empty, but one that was given and holds no
  // certificate block is an error, so the mistake shows here and not at connection time.
  if (!ca->empty()) {
    cfg.root_certs = pem_certificates(*ca);
    if (cfg.root_certs.empty())
      return unexpected(config_failure("no certificate found in the certificate authority of the cluster"));
  }
  cfg.insecure_skip_tls_verify = cluster.insecure_skip_tls_verify.value_or(false);
  cfg.tls_server_name = cluster.tls_server_name.value_or("");

  // A context without a user loads with empty credentials; one that names an unknown user fails.
  if (context.user && !context.user->empty()) {
    const NamedAuthInfo* nu = find_user(doc, *context.user);
    if (!nu)
      return unexpected(config_failure(fmt::format("user '{}' of context '{}' was not found in the kubeconfig",
                                                   *context.user, context_name)));
    if (nu->user) cfg.user = *nu->user;
  }
  // Refers to the copy inside cfg, so the user entry must be in place before the credentials are
  // read from it.
  const AuthInfo& u = cfg.user;
  auto cert = file_or_data(u.client_certificate, u.client_certificate_data, "client certificate",
                           "client-certificate-data");
  if (!cert) return unexpected(cert.error());
  auto key = file_or_data(u.client_key, u.client_key_data, "client key", "client-key-data");
  if (!key) return unexpected(key.error());
  cfg.client_cert_pem = std::move(*cert);
  cfg.client_key_pem = std::move(*key);
  if (u.exec) {
    // Fields not set here, among them the time limit and the stop phrases, keep the defaults of
    // ExecSettings.
    ExecSettings e;
    e.api_version = u.exec->api_version.value_or(std::string(kExecV1beta1));
    e.command = u.exec->command;
    e.args = u.exec->args.value_or(std::vector<std::string>{});
    e.env = u.exec->env.value_or(std::vector<ExecEnvVar>{});
    e.provide_cluster_info = u.exec->provide_cluster_info.value_or(false);
    cfg.exec = std::move(e);
    // Needs root_certs to be filled already, since the authorities are taken from there.
    cfg.exec_cluster_info = exec_cluster_json(cluster, cfg.root_certs);
  }

  // Proxy: the kubeconfig's, else HTTPS_PROXY, else https_proxy; none at all
  // when the bypass list is "*".
  std::optional<std::string> proxy;
  if (cluster.proxy_url && !cluster.proxy_url->empty()) proxy = cluster.proxy_url;
  if (!proxy) proxy = non_empty(env, "HTTPS_PROXY");
  if (!proxy) proxy = non_empty(env, "https_proxy");
  if (proxy) {
    // The address is checked before the bypass list is looked at, so a malformed proxy fails the
    // load even when "*" would switch it off.
    if (!net::parse_url(*proxy))
      return unexpected(config_failure(fmt::format("invalid proxy URL '{}'", net::mask_userinfo(*proxy))));
    auto bypass = no_proxy_value(env);
    // Only a list that is "*" as a whole, apart from surrounding whitespace, drops the proxy here;
    // "*,example" keeps it.
    if (!(bypass && trim_unicode(*bypass) == "*")) cfg.proxy_url = proxy;
  }
  return cfg;
}

}  // namespace tessaryn::kube
