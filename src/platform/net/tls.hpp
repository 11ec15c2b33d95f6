#pragma once
// The process's TLS provider: one OpenSSL client-context factory that every TLS
// connection (API servers, the web service, downloads) is built from.
#include <openssl/ssl.h>

#include <memory>

namespace tessaryn::net {

struct SslCtxDeleter {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// Installs the provider: TLS 1.2 and later, key-exchange groups X25519, P-256,
// P-384. Returns false when neither the configured nor the library's default
// provider can be set up.
bool install_tls_provider();

// A fresh client context of the installed provider that verifies the peer
// against the system's roots (callers add their own authorities and host checks).
SslCtxPtr make_client_context();

}  // namespace tessaryn::net
