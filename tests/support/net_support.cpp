/*
 * Connects network tests to two kinds of server: the fake API server, for which it builds client
 * settings, auth headers and requests, and a scripted one that sends back raw bytes chosen by
 * callbacks. The scripted server runs its accept loop and all its sessions as coroutines on one
 * thread, so its callbacks run there too, one at a time, and a slow one holds up every connection.
 * Its destructor stops that thread without waiting for open sessions.
 */
#include "support/net_support.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>

#include "command/command_error.hpp"

namespace tessaryn::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string chain_text(const FailurePtr& f) { return f ? error_chain_message(*f) : std::string("(no failure)"); }

net::ClientSettings fake_settings(const fakes::FakeApiServer& fake, FakeAuth auth) {
  net::ClientSettings s;
  s.connect.endpoint = *net::endpoint_of(*net::parse_url(fake.url()));
  if (s.connect.endpoint.tls) {
    net::TlsSettings tls;
    tls.ca_data = fake.ca().cert_pem();
    if (auth == FakeAuth::Certificate) {
      tls.cert_data = fake.client_cert().cert_pem;
      tls.key_data = fake.client_cert().key_pem;
    }
    s.connect.tls = net::TlsConfig::build(tls);
  }
  s.connect.timeouts.connect = std::chrono::seconds(10);
  return s;
}

net::Headers fake_auth_headers(const fakes::FakeApiServer& fake, FakeAuth auth) {
  if (auth == FakeAuth::Token) return {{"Authorization", "Bearer " + fake.token()}};
  if (auth == FakeAuth::Basic) {
    std::string plain = fake.basic_user() + ":" + fake.basic_password();
    // Base64 makes 4 characters of every 3 bytes, rounded up: 10 bytes give 4 * (12 / 3) = 16. The
    // NUL that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string out(4 * ((plain.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    out.resize(static_cast<size_t>(n));
    return {{"Authorization", "Basic " + out}};
  }
  // Certificate auth needs no header, since fake_settings puts the certificate into the TLS
  // settings.
  return {};
}

net::Request fake_request(const fakes::FakeApiServer& fake, std::string target, std::string accept) {
  net::Request r;
  r.target = std::move(target);
  r.headers = fake_auth_headers(fake);
  r.headers.push_back({"Accept", std::move(accept)});
  return r;
}

ScriptedServer::ScriptedServer(Respond respond, bool close_after, FloodAfter flood)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      respond_(std::move(respond)),
      flood_(std::move(flood)),
      close_after_(close_after) {
  port_ = acceptor_.local_endpoint().port();
  auto session = [this](tcp::socket socket) -> asio::awaitable<void> {
    std::string buffer;
    for (;;) {
      auto [ec, n] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                     asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      std::string head = buffer.substr(0, n);
      // A read may take in more than one head; what follows the blank line stays in buffer and
      // begins the next request.
      buffer.erase(0, n);
      std::string answer = respond_(head);
      if (answer.empty()) co_return;
      auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(answer), asio::as_tuple(asio::use_awaitable));
      // close_after_ wins over a flood: flood_ is then not even asked.
      if (wec || close_after_) co_return;
      if (auto flood = flood_ ? flood_(head) : std::nullopt) {
        // Whole pieces are sent, so the total can pass the cap: a 4-byte piece with a cap of 10
        // goes out three times, 12 bytes. The piece must not be empty, or sent would never
        // advance.
        for (std::size_t sent = 0; sent < flood->cap; sent += flood->piece.size()) {
          auto [fec, fn] =
              co_await asio::async_write(socket, asio::buffer(flood->piece), asio::as_tuple(asio::use_awaitable));
          if (fec) break;
        }
        co_return;
      }
    }
  };
  asio::co_spawn(
      io_,
      [this, session]() -> asio::awaitable<void> {
        for (;;) {
          auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
          if (ec) co_return;
          ++connections_;
          asio::co_spawn(io_, session(std::move(socket)), asio::detached);
        }
      },
      asio::detached);
  // Started last, when the accept loop is already queued; with no work, run() would return at once
  // and nothing would be served.
  thread_ = std::thread([this] { io_.run(); });
}

ScriptedServer::~ScriptedServer() {
  io_.stop();
  thread_.join();
}

std::uint16_t free_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // The acceptor closes on return, so the port is free for the caller to bind but not reserved.
  return a.local_endpoint().port();
}


bool wait_for_listener(std::uint16_t port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  asio::io_context io;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt gets a fresh socket, and the deadline is checked only between attempts.
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (!ec) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace tessaryn::testing
