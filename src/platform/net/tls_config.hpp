#pragma once
// TlsConfig: the immutable TLS side of a client, built once from its settings
// and shared by all of its connections. Peers are always verified (against the
// given authorities, else the system's roots) and so is the host name, unless
// the settings say insecure.
#include <memory>
#include <string>

#include "platform/net/tls.hpp"

namespace tessaryn::net {

struct TlsSettings {
  // Certificate authorities, PEM (one or more blocks) or one DER certificate.
  // When given, only these are trusted; otherwise the system's roots are.
  std::string ca_file;
  std::string ca_data;
  bool insecure_skip_verify = false;
  // The name sent as SNI and checked against the certificate instead of the host.
  std::string server_name;
  // Client certificate (PEM, may hold a chain) and its private key (PEM).
  std::string cert_file, cert_data;
  std::string key_file, key_data;
};

class TlsConfig {
 public:
  // Throws NetError (kind Other) when a file cannot be read or holds no usable
  // certificate or key, or the key does not belong to the certificate.
  static std::shared_ptr<const TlsConfig> build(const TlsSettings& settings);

  SSL_CTX* native() const { return ctx_.get(); }
  bool verify() const { return verify_; }
  const std::string& server_name() const { return server_name_; }

 private:
  SslCtxPtr ctx_;
  bool verify_ = true;
  std::string server_name_;
};
using TlsConfigPtr = std::shared_ptr<const TlsConfig>;

}  // namespace tessaryn::net
