/*
 * Turns TLS settings into one configured OpenSSL client context that connections can share. The
 * build starts from the context of make_client_context, then applies the authorities, the
 * verification mode and the client certificate with its key, in that order. Certificates and keys
 * take the same path: load fetches the bytes from a file or from memory, and a parser turns them
 * into OpenSSL objects. Failures leave by exception, and the owning pointers release whatever was
 * built so far.
 */
#include "platform/net/tls_config.hpp"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/net/error.hpp"

namespace tessaryn::net {

namespace {
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Takes the earliest error in the thread's OpenSSL queue as the cause, then empties the queue so
// leftovers cannot be blamed on a later call. With an empty queue the failure carries no cause.
[[noreturn]] void fail_with(std::string message) {
  unsigned long err = ERR_get_error();
  ERR_clear_error();
  FailurePtr cause;
  if (err) {
    char buf[256];
    ERR_error_string_n(err, buf, sizeof buf);
    cause = make_failure(FailureKind::Other, buf);
  }
  fail(make_failure(FailureKind::Other, std::move(message), std::move(cause)));
}

// The bytes of a file or of the in-memory text; `what` names the item in messages.
std::string load(const std::string& file, const std::string& data, const char* what) {
  // A file name wins when both sources are set; data is then ignored.
  if (file.empty()) return data;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // Copied first, since formatting the message could change errno.
    int err = errno;
    fail(make_failure(FailureKind::Other, fmt::format("could not read the {} file '{}'", what, file),
                      make_os_failure(err)));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps the order of the input, which build relies on for the client chain. A "-----BEGIN"
// anywhere selects PEM; otherwise the bytes are parsed as a single DER certificate. The result is
// never empty.
std::vector<X509Ptr> certificates(const std::string& bytes, const char* what) {
  std::vector<X509Ptr> out;
  if (bytes.find("-----BEGIN") != std::string::npos) {
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) out.emplace_back(x);
    ERR_clear_error();  // the end of the data reads as an error
  } else {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) out.emplace_back(x);
  }
  if (out.empty()) fail_with(fmt::format("no certificate found in the {}", what));
  return out;
}
}  // namespace

std::shared_ptr<const TlsConfig> TlsConfig::build(const TlsSettings& s) {
  auto cfg = std::make_shared<TlsConfig>();
  cfg->ctx_ = make_client_context();
  if (!cfg->ctx_) fail_with("could not create a TLS context");
  SSL_CTX* ctx = cfg->ctx_.get();
  cfg->server_name_ = s.server_name;
  cfg->verify_ = !s.insecure_skip_verify;

  if (!s.ca_file.empty() || !s.ca_data.empty()) {
    auto certs = certificates(load(s.ca_file, s.ca_data, "certificate authority"), "certificate authority");
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference to each certificate, so certs may free its own afterwards.
    for (auto& c : certs) X509_STORE_add_cert(store, c.get());
    // The context now owns the store, so it is not freed here.
    SSL_CTX_set_cert_store(ctx, store);  // replaces the system roots
  }
  if (!cfg->verify_) SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);

  bool has_cert = !s.cert_file.empty() || !s.cert_data.empty();
  bool has_key = !s.key_file.empty() || !s.key_data.empty();
  // File and in-memory sources may be mixed: cert_file with key_data counts as a pair.
  if (has_cert != has_key)
    fail(make_failure(FailureKind::Other, has_cert ? "a client certificate was given without its key"
                                                   : "a client key was given without its certificate"));
  if (has_cert) {
    auto chain = certificates(load(s.cert_file, s.cert_data, "client certificate"), "client certificate");
    if (SSL_CTX_use_certificate(ctx, chain[0].get()) != 1) fail_with("the client certificate cannot be used");
    // The client's own certificate must come first: of three blocks, number 0 is the certificate
    // and 1 and 2 are sent as its chain.
    for (size_t i = 1; i < chain.size(); ++i) {
      if (SSL_CTX_add1_chain_cert(ctx, chain[i].get()) != 1) fail_with("the client certificate chain cannot be used");
    }
    std::string key_bytes = load(s.key_file, s.key_data, "client key");
    BioPtr bio(BIO_new_mem_buf(key_bytes.data(), static_cast<int>(key_bytes.size())));
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) fail_with("no private key found in the client key");
    // The certificate is already set, so a mismatched key fails here rather than during a
    // handshake.
    if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1)
      fail_with("the client key does not match the client certificate");
  }
  return cfg;
}

}  // namespace tessaryn::net
