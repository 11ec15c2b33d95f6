#include "k8s/certificate.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "support/test_app.hpp"

namespace tessaryn {
namespace {

struct CertSpec {
  std::vector<unsigned char> serial = {0x01};  // magnitude
  long version = 2;
  std::string san;  // as in the openssl configuration syntax, e.g. "DNS:example.com,IP:10.0.0.1"
  bool ed25519 = false;
  bool negative = false;
};

std::string pem_of(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* data;
  long n = BIO_get_mem_data(b, &data);
  std::string s(data, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::string make_cert(const CertSpec& spec) {
  EVP_PKEY* key = spec.ed25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                               : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* x = X509_new();
  X509_set_version(x, spec.version);
  BIGNUM* bn = BN_bin2bn(spec.serial.data(), static_cast<int>(spec.serial.size()), nullptr);
  BN_set_negative(bn, spec.negative);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
  BN_free(bn);
  ASN1_TIME_set_string(X509_getm_notBefore(x), "20250307090501Z");
  ASN1_TIME_set_string(X509_getm_notAfter(x), "20351120235959Z");
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("DE"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ops"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Platform"), -1, -1, -1);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("K\xC3\xBC" "be"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_set_pubkey(x, key);
  if (!spec.san.empty()) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, spec.san.c_str());
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(x, key, spec.ed25519 ? nullptr : EVP_sha256());
  std::string pem = pem_of(x);
  X509_free(x);
  EVP_PKEY_free(key);
  return pem;
}

std::string base64(const std::string& s) {
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(s.data()),
                          static_cast<int>(s.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(ParseTlsCert, RendersEveryField) {
  auto pem = make_cert({{0x00, 0x8f, 0x01}, 2, "DNS:example.com,IP:10.0.0.1,IP:::1,email:a@b.c,URI:https://x/y"});
  auto certs = parse_certificates(pem);
  ASSERT_EQ(certs.size(), 1u);
  const auto& c = certs[0];
  EXPECT_EQ(c.version, "V3");
  EXPECT_EQ(c.algorithm, "ecdsa-with-SHA256");
  EXPECT_EQ(c.subject, "C=DE, O=Ops + OU=Platform, CN=K\xC3\xBC" "be");
  EXPECT_EQ(c.issuer, c.subject);
  EXPECT_EQ(c.serial, "8f:01");
  EXPECT_EQ(c.not_before, "Mar  7 09:05:01 2025 +00:00");
  EXPECT_EQ(c.not_after, "Nov 20 23:59:59 2035 +00:00");
  EXPECT_EQ(c.san, (std::vector<std::string>{"DNSName(example.com)", "IPAddress(10.0.0.1)", "IPAddress(::1)",
                                             "RFC822Name(a@b.c)", "URI(https://x/y)"}));
  EXPECT_EQ(write_json(certificate_summary_to_json(c)).substr(0, 40), R"({"version":"V3","algorithm":"ecdsa-with-)");
}

TEST(ParseTlsCert, VersionsSerialsAndAlgorithms) {
  auto zero = parse_certificates(make_cert({{0x00}, 0, "", true}));
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].serial, "00");
  EXPECT_EQ(zero[0].version, "V1");
  EXPECT_EQ(zero[0].algorithm, "ed25519");
  EXPECT_TRUE(zero[0].san.empty());
  // Negative serials (some old authorities issued them) keep their sign:
  // the bytes are the integer's two's complement, as the certificate holds it.
  const std::pair<std::vector<unsigned char>, const char*> negatives[] = {
      {{0x05}, "fb"}, {{0x80}, "80"}, {{0x81}, "ff:7f"}, {{0x01, 0x00}, "ff:00"}};
  for (const auto& [magnitude, shown] : negatives) {
    CertSpec spec;
    spec.serial = magnitude;
    spec.negative = true;
    auto neg = parse_certificates(make_cert(spec));
    ASSERT_EQ(neg.size(), 1u);
    EXPECT_EQ(neg[0].serial, shown);
  }
  auto odd = parse_certificates(make_cert({{0x05}, 3}));
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].version, "X509Version(3 / 0x3)");
}

TEST(ParseTlsCert, InputForms) {
  auto leaf = make_cert({{0x0a}});
  auto issuer = make_cert({{0x0b}});
  const std::string key = "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n";
  struct Case {
    std::string name, input;
    std::vector<std::string> serials;
  } cases[] = {
      {"chain", leaf + issuer, {"0a", "0b"}},
      {"key first", key + leaf, {"0a"}},
      {"base64 of pem", "  " + base64(leaf) + "\n", {"0a"}},
      {"surrounded", "# my cert\ntls.crt: |\n" + leaf + "other: value\n", {"0a"}},
      {"garbage", "not a certificate", {}},
      {"broken block", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" + issuer, {"0b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> serials;
    for (const auto& s : parse_certificates(c.input)) serials.push_back(s.serial);
    EXPECT_EQ(serials, c.serials) << c.name;
  }
}

TEST(ParseTlsCert, Base64OfDerWithoutArmourIsNotACertificate) {
  auto pem = make_cert({{0x0a}});
  BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  unsigned char* der = nullptr;
  int n = i2d_X509(x, &der);
  std::string d(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  X509_free(x);
  BIO_free(b);
  EXPECT_TRUE(parse_certificates(base64(d)).empty());
}

TEST(ParseTlsCert, CommandResolvesWithTheArray) {
  auto app = std::make_shared<testing::TestApp>();
  auto a = testing::call(app, "parse_tls_cert", json::object{{"cert", "nothing"}});
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(write_json(a.value), "[]");
  auto missing = testing::call(app, "parse_tls_cert", json::object{});
  EXPECT_FALSE(missing.resolved);
}

}  // namespace
}  // namespace tessaryn
