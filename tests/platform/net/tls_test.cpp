#include "platform/net/tls_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/apiserver/api.hpp"
#include "support/net_support.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;
using testing::failure_of;
using testing::FakeAuth;
using testing::run_io;

asio::awaitable<unsigned> version_status(asio::any_io_executor ex, ClientSettings settings, Headers headers) {
  HttpClient client(ex, std::move(settings));
  Request r;
  r.target = "/version";
  r.headers = std::move(headers);
  co_return (co_await client.send(r)).status;
}

ClientSettings with_tls(const fakes::FakeApiServer& fake, const TlsSettings& tls) {
  auto s = testing::fake_settings(fake);
  s.connect.tls = TlsConfig::build(tls);
  return s;
}

TEST(NetTls, BadCertificatesFailWithAClearMessage) {
  fakes::FakeApiServer fake;
  fake.start();
  fakes::FakeApiServer expired({.expired_server_cert = true});
  expired.start();
  fakes::TestCa other_ca("another-ca");

  struct Case {
    const char* name;
    const fakes::FakeApiServer* server;
    TlsSettings tls;
    std::string cause;
  } cases[] = {
      {"wrong CA", &fake, {.ca_data = other_ca.cert_pem()}, "certificate verify failed: unable to get local issuer certificate"},
      {"wrong host name", &fake, {.ca_data = fake.ca().cert_pem(), .server_name = "wrong.example.test"},
       "certificate verify failed: the certificate is not valid for 'wrong.example.test'"},
      {"expired", &expired, {.ca_data = expired.ca().cert_pem()}, "certificate verify failed: certificate has expired"},
      {"system roots", &fake, {}, "certificate verify failed: unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    auto f = failure_of([&](asio::any_io_executor ex) { return version_status(ex, with_tls(*c.server, c.tls), {}); });
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(testing::chain_text(f),
              "TLS handshake with 127.0.0.1:" + std::to_string(c.server->port()) + " failed, " + c.cause)
        << c.name;
  }

  // Only an explicit insecure flag skips the checks.
  auto status = run_io([&](asio::any_io_executor ex) {
    return version_status(ex, with_tls(expired, {.insecure_skip_verify = true, .server_name = "wrong.example.test"}),
                          testing::fake_auth_headers(expired));
  });
  EXPECT_EQ(status, 200u);
}

TEST(NetTls, ClientCertificateFromMemoryOrFileAuthenticates) {
  fakes::FakeApiServer fake;
  fake.start();
  testing::TempDir dir;
  auto write = [&](const char* name, const std::string& text) {
    auto p = dir.path() / name;
    std::ofstream(p) << text;
    return p.string();
  };
  TlsSettings from_files{.ca_file = write("ca.pem", fake.ca().cert_pem()),
                         .cert_file = write("cert.pem", fake.client_cert().cert_pem),
                         .key_file = write("key.pem", fake.client_cert().key_pem)};
  TlsSettings from_memory{.ca_data = fake.ca().cert_pem(),
                          .cert_data = fake.client_cert().cert_pem,
                          .key_data = fake.client_cert().key_pem};
  for (const auto& tls : {from_files, from_memory}) {
    auto status = run_io([&](asio::any_io_executor ex) { return version_status(ex, with_tls(fake, tls), {}); });
    EXPECT_EQ(status, 200u);
  }
  auto journal = fake.api().journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].user, "fake-cert");
  EXPECT_EQ(journal[0].auth, "certificate");

  // Without a certificate the same request is unauthenticated.
  auto status = run_io([&](asio::any_io_executor ex) {
    return version_status(ex, with_tls(fake, {.ca_data = fake.ca().cert_pem()}), {});
  });
  EXPECT_EQ(status, 401u);
}

TEST(NetTls, UnusableInputsAreRefusedWhenBuilt) {
  fakes::TestCa ca;
  auto other = ca.issue({.common_name = "other"});
  struct Case {
    TlsSettings tls;
    std::string message;
  } cases[] = {
      {{.ca_data = "not a certificate"}, "no certificate found in the certificate authority"},
      {{.ca_file = "/nonexistent/ca.pem"}, "could not read the certificate authority file '/nonexistent/ca.pem'"},
      {{.cert_data = other.cert_pem}, "a client certificate was given without its key"},
      {{.cert_data = other.cert_pem, .key_data = "junk"}, "no private key found in the client key"},
      {{.cert_data = other.cert_pem, .key_data = ca.issue({.common_name = "x"}).key_pem},
       "the client key does not match the client certificate"},
  };
  for (const auto& c : cases) {
    try {
      TlsConfig::build(c.tls);
      ADD_FAILURE() << c.message;
    } catch (const NetError& e) {
      EXPECT_EQ(e.failure->message, c.message);
    }
  }
}

}  // namespace
}  // namespace tessaryn::net
