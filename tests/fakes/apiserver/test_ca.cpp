/*
 * Builds a small certificate authority in memory with OpenSSL and hands out certificates and keys
 * as PEM text. The constructor makes a self-signed root, and issue() makes a new key and a leaf
 * certificate signed by that root. Both go through make_cert for the unsigned body, then set the
 * issuer, add extensions and sign last, since a later change would no longer match the signature.
 * Failures in key generation, extensions and signing are thrown as std::runtime_error by check().
 */
#include "fakes/apiserver/test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tessaryn::fakes {

namespace {
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

PkeyPtr new_key() {
  PkeyPtr k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key generation failed");
  return k;
}

// The memory BIO owns the buffer that data points to, so the text is copied out before BIO_free.
std::string to_pem(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(b);
  return out;
}

std::string to_pem(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  // No cipher and no passphrase: the key is written as unencrypted PEM.
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(b);
  return out;
}

void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets computed values work: "hash" reads the subject's public key and "keyid" reads
  // the issuer's key identifier, so both must be set on the certificates beforehand.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "bad extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores its own copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns a certificate without issuer, extensions or signature. The two times are offsets from
// now in seconds, negative for the past, so two negative offsets make an expired certificate.
X509Ptr make_cert(EVP_PKEY* key, const std::string& cn, const std::vector<std::string>& orgs,
                  std::chrono::seconds not_before, std::chrono::seconds not_after) {
  X509Ptr x(X509_new());
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(x.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial within 16 bytes as a positive DER integer; a first byte
  // of 0x9C becomes 0x1C.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), static_cast<long>(not_before.count()));
  X509_gmtime_adj(X509_getm_notAfter(x.get()), static_cast<long>(not_after.count()));
  X509_set_pubkey(x.get(), key);
  X509_NAME* name = X509_get_subject_name(x.get());
  for (const auto& o : orgs)
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(o.c_str()), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return x;
}
}  // namespace

// Defined here so that the header needs no OpenSSL types; the destructor and moves are defaulted
// below, where the type is complete.
struct TestCa::Keys {
  PkeyPtr key;
  X509Ptr cert;
};

TestCa::TestCa(const std::string& name) : keys_(std::make_unique<Keys>()) {
  keys_->key = new_key();
  keys_->cert = make_cert(keys_->key.get(), name, {}, std::chrono::seconds(-3600), std::chrono::hours(24 * 3650));
  X509* c = keys_->cert.get();
  // Issuer equals subject, which makes this the root.
  X509_set_issuer_name(c, X509_get_subject_name(c));
  add_ext(c, c, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(c, c, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  // issue() relies on this identifier: "keyid:always" fails when the issuer has none.
  add_ext(c, c, NID_subject_key_identifier, "hash");
  check(X509_sign(c, keys_->key.get(), EVP_sha256()) > 0, "signing failed");
  ca_.cert_pem = to_pem(c);
  ca_.key_pem = to_pem(keys_->key.get());
}

TestCa::~TestCa() = default;
TestCa::TestCa(TestCa&&) noexcept = default;
TestCa& TestCa::operator=(TestCa&&) noexcept = default;

// The leaf's private key is returned and not kept. A moved-from TestCa has no keys and must not
// issue.
Issued TestCa::issue(const IssueOptions& o) const {
  PkeyPtr key = new_key();
  X509Ptr x = make_cert(key.get(), o.common_name, o.organizations, o.not_before, o.not_after);
  X509_set_issuer_name(x.get(), X509_get_subject_name(keys_->cert.get()));
  add_ext(x.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(x.get(), keys_->cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_ext(x.get(), keys_->cert.get(), NID_ext_key_usage, o.server ? "serverAuth" : "clientAuth");
  add_ext(x.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid:always");
  // Joins the entries in OpenSSL's list syntax: names a and b give "DNS:a,DNS:b". With no names or
  // addresses the extension is left out.
  std::string san;
  for (const auto& d : o.dns_names) san += (san.empty() ? "DNS:" : ",DNS:") + d;
  for (const auto& ip : o.ip_addresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
  if (!san.empty()) add_ext(x.get(), keys_->cert.get(), NID_subject_alt_name, san);
  check(X509_sign(x.get(), keys_->key.get(), EVP_sha256()) > 0, "signing failed");
  return {to_pem(x.get()), to_pem(key.get())};
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the shift and the table index from going negative; 0xA7 gives "a7",
  // high half first.
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace tessaryn::fakes
