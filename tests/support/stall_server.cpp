/*
 * Serves loopback connections that go quiet at the stage picked by the Stall value. The
 * constructor issues a certificate, binds a port and starts one thread, on which the accept loop
 * and a coroutine per connection run, so they share the Impl without locks. A connection passes
 * through session and after_connect, calls notify and parks in forever. Backlog is the exception:
 * it runs no coroutine and does not call notify.
 */
#include "support/stall_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include <optional>

#include "fakes/apiserver/test_ca.hpp"
#include "platform/net/detail/any_stream.hpp"

namespace tessaryn::testing {

namespace asio = boost::asio;
namespace ws = boost::beast::websocket;
using asio::ip::tcp;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// Declaration order matters: acceptor is built from io, so io must come first. Destroying io also
// destroys the parked coroutine frames, while ssl, ca and notify, declared earlier, still exist.
struct StallServer::Impl {
  Impl(Stall s, bool t, std::function<void()> n) : stall(s), tls(t), notify(std::move(n)), acceptor(io) {}
  Stall stall;
  bool tls;
  std::function<void()> notify;
  fakes::TestCa ca{"stall-server-ca"};
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor;
  std::optional<tcp::socket> filler;  // holds the one place of a Backlog listen queue

  // Waits until the server stops.
  asio::awaitable<void> forever() {
    // A timer set to the largest time point does not expire, so the caller's frame, with its
    // socket or stream, stays alive and the connection stays open.
    asio::steady_timer t(io, asio::steady_timer::time_point::max());
    co_await t.async_wait(tuple_awaitable);
  }

  asio::awaitable<void> after_connect(net::detail::AnyStream& s) {
    if (stall == Stall::Reading) {
      notify();
      co_return co_await forever();
    }
    if (stall == Stall::Upgraded) {
      ws::stream<net::detail::AnyStream&> socket(s);
      auto [ec] = co_await socket.async_accept(tuple_awaitable);
      if (ec) co_return;
      notify();
      co_return co_await forever();
    }
    std::string head;
    auto [ec, n] = co_await asio::async_read_until(s, asio::dynamic_buffer(head), "\r\n\r\n", tuple_awaitable);
    if (ec) co_return;
    if (stall == Stall::BodyLine) {
      // The chunk size 5 covers the four letters of the word plus its newline. No zero-length
      // chunk follows, so the client goes on waiting for more body.
      std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nline\n\r\n";
      auto [wec, wn] = co_await asio::async_write(s, asio::buffer(answer), tuple_awaitable);
      if (wec) co_return;
    }
    notify();
    co_await forever();
  }

  asio::awaitable<void> session(tcp::socket socket) {
    if (stall == Stall::Silent) {
      notify();
      co_return co_await forever();
    }
    // Plain and TLS connections share one stream type, so that what follows is compiled once.
    net::detail::AnyStream s(std::move(socket));
    if (tls) {
      auto [ec] = co_await s.start_tls(SSL_new(ssl.native_handle()))
                      .async_handshake(asio::ssl::stream_base::server, tuple_awaitable);
      if (ec) co_return;
    }
    co_await after_connect(s);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      // Detached, so a parked session does not keep the loop from accepting the next connection.
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

StallServer::StallServer(Stall stall, bool tls, std::function<void()> notify)
    : impl_(std::make_unique<Impl>(stall, tls, std::move(notify))) {
  auto& i = *impl_;
  auto cert = i.ca.issue({.common_name = "127.0.0.1", .ip_addresses = {"127.0.0.1"}});
  i.ssl.use_certificate_chain(asio::buffer(cert.cert_pem));
  i.ssl.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);

  tcp::endpoint where(asio::ip::make_address("127.0.0.1"), 0);
  i.acceptor.open(where.protocol());
  // Accepted sockets inherit the small buffer: a client's large write stalls.
  i.acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
  i.acceptor.bind(where);
  i.acceptor.listen(stall == Stall::Backlog ? 0 : asio::socket_base::max_listen_connections);
  port_ = i.acceptor.local_endpoint().port();
  if (stall == Stall::Backlog) {
    // With a backlog of 0 the queue holds one connection; the next SYN is dropped.
    i.filler.emplace(i.io);
    i.filler->connect(i.acceptor.local_endpoint());
    // The destructor joins thread_ in every case, and joining a std::thread that was never started
    // throws, so Backlog gets one that ends at once.
    thread_ = std::thread([] {});
    return;
  }
  asio::co_spawn(i.io, i.accept_loop(), asio::detached);
  thread_ = std::thread([&i] { i.io.run(); });
}

StallServer::~StallServer() {
  // Parked sessions do not finish by themselves; stop makes run return regardless. The join must
  // come before impl_ is released, because the thread uses it until then.
  impl_->io.stop();
  thread_.join();
}

const std::string& StallServer::ca_pem() const { return impl_->ca.cert_pem(); }

}  // namespace tessaryn::testing
