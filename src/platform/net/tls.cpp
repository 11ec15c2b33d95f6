#include "platform/net/tls.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <atomic>

#include "platform/net/detail/renegotiation.hpp"

namespace tessaryn::net {

namespace {
std::atomic<bool> use_defaults{false};

// The workers of the shared runtime are never joined, so one may still be in
// a TLS operation while the process exits; OpenSSL's exit-time clean-up would
// free its tables beneath it. The clean-up is switched off before OpenSSL is
// first used (the memory goes with the process anyway).
[[maybe_unused]] const bool no_exit_cleanup = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

bool configure(SSL_CTX* ctx, bool defaults) {
  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION)) return false;
  if (!defaults && !SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384")) return false;
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return SSL_CTX_set_default_verify_paths(ctx) == 1;
}
}  // namespace

bool install_tls_provider() {
  if (OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                       nullptr) != 1) return false;
  SslCtxPtr probe(SSL_CTX_new(TLS_client_method()));
  if (probe && configure(probe.get(), false)) return true;
  ERR_clear_error();
  SslCtxPtr fallback(SSL_CTX_new(TLS_client_method()));
  if (fallback && configure(fallback.get(), true)) {
    use_defaults = true;
    return true;
  }
  return false;
}

SslCtxPtr make_client_context() {
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (ctx) configure(ctx.get(), use_defaults.load());
  return ctx;
}

namespace detail {

namespace {

int refusal_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Our own no_renegotiation alert is the session's answer to a HelloRequest:
// it is sent only then.
void note_refusal(const SSL* ssl, int where, int alert) {
  if ((where & SSL_CB_WRITE_ALERT) && (alert & 0xff) == SSL_AD_NO_RENEGOTIATION)
    SSL_set_ex_data(const_cast<SSL*>(ssl), refusal_index(), const_cast<SSL*>(ssl));
}

class RefusalCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "tls renegotiation"; }
  std::string message(int) const override { return "the server asked to renegotiate the TLS session, which is refused"; }
};

}  // namespace

void refuse_renegotiation(SSL* ssl) {
  SSL_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
  SSL_set_info_callback(ssl, note_refusal);
}

bool renegotiation_refused(const SSL* ssl) { return SSL_get_ex_data(ssl, refusal_index()) != nullptr; }

boost::system::error_code renegotiation_refused_error() {
  static const RefusalCategory category;
  return {1, category};
}

}  // namespace detail

}  // namespace tessaryn::net
