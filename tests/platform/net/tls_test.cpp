#include "platform/net/tls_config.hpp"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/test_ca.hpp"
#include "platform/net/detail/stream_impl.hpp"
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


// A TLS 1.2 server that asks to renegotiate while the client reads and
// writes: on either TLS layer the client refuses, and the connection fails
// with that reason on the read and on the write, after the bytes that came
// before the request.
TEST(NetTls, AServersRequestToRenegotiateEndsTheConnectionOnEitherLayer) {
  const std::string refused = "the server asked to renegotiate the TLS session, which is refused";
  const std::string chunk(64 * 1024, 'w');
  constexpr std::size_t kChunks = 128;
  for (auto layer : {detail::TlsLayer::Asio, detail::TlsLayer::Records}) {
    const char* name = layer == detail::TlsLayer::Asio ? "asio" : "records";
    fakes::TestCa ca;
    auto cert = ca.issue({.common_name = "peer", .ip_addresses = {"127.0.0.1"}});
    asio::ssl::context server_tls(asio::ssl::context::tls_server);
    server_tls.use_certificate_chain(asio::buffer(cert.cert_pem));
    server_tls.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    SSL_CTX_set_max_proto_version(server_tls.native_handle(), TLS1_2_VERSION);
    asio::io_context server_io;
    asio::ip::tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
    bool asked = false;
    // The peer reads some of the stream, says hello, asks, then reads on
    // until the client is gone or all has come.
    std::thread peer([&] {
      asio::ip::tcp::socket socket(server_io);
      acceptor.accept(socket);
      int fd = socket.release();
      SSL* ssl = SSL_new(server_tls.native_handle());
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::vector<char> buffer(64 * 1024);
        std::size_t got = 0, n = 0;
        while (got < chunk.size() && SSL_read_ex(ssl, buffer.data(), buffer.size(), &n) == 1) got += n;
        SSL_write_ex(ssl, "hello", 5, &n);
        asked = SSL_renegotiate(ssl) == 1 && SSL_do_handshake(ssl) == 1;
        while (got < kChunks * chunk.size() && SSL_read_ex(ssl, buffer.data(), buffer.size(), &n) == 1) got += n;
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    });

    ConnectSettings settings{.endpoint = {.tls = true, .host = "127.0.0.1", .port = acceptor.local_endpoint().port()},
                             .tls = TlsConfig::build({.ca_data = ca.cert_pem()}),
                             .timeouts = {.connect = Millis(10000), .read = Millis(10000), .write = Millis(10000)}};
    std::string read_failure, write_failure, received;
    testing::run_io([&](asio::any_io_executor ex) -> asio::awaitable<void> {
      auto stream = std::make_shared<Stream>(co_await detail::connect_stream(ex, settings, layer));
      asio::co_spawn(
          ex,
          [&, stream]() -> asio::awaitable<void> {
            try {
              for (std::size_t i = 0; i < kChunks; ++i) co_await stream->write(chunk);
            } catch (const NetError& e) {
              write_failure = testing::chain_text(e.failure);
            }
          },
          asio::detached);
      try {
        char buffer[100];
        while (std::size_t n = co_await stream->read_some(buffer, sizeof buffer)) received.append(buffer, n);
      } catch (const NetError& e) {
        read_failure = testing::chain_text(e.failure);
      }
    });
    peer.join();
    EXPECT_TRUE(asked) << name;
    EXPECT_EQ(received, "hello") << name;
    EXPECT_NE(read_failure.find(refused), std::string::npos) << name << ": " << read_failure;
    EXPECT_NE(write_failure.find(refused), std::string::npos) << name << ": " << write_failure;
  }
}

}  // namespace
}  // namespace tessaryn::net
