#include "platform/net/detail/tls_records.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/apiserver/test_ca.hpp"
#include "platform/net/detail/any_stream.hpp"
#include "platform/net/detail/stream_impl.hpp"

namespace tessaryn::net::detail {
namespace {
namespace records_test {

std::string pattern(std::size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + (i >> 11) + seed) & 0xff);
  return s;
}

// The server end of a loopback connection on a thread of its own, driven by
// blocking OpenSSL calls: an independent TLS peer for the record layer on the
// client end, which runs in io.
struct Peer {
  using Script = std::function<void(SSL*, int fd)>;

  asio::io_context io;
  fakes::TestCa ca;
  asio::ssl::context server_tls{asio::ssl::context::tls_server};
  std::optional<AnyStream> client;
  TlsRecords* records = nullptr;  // the client's session, once started
  std::thread thread;

  explicit Peer(Script script, int max_version = TLS1_3_VERSION) {
    auto cert = ca.issue({.common_name = "peer", .ip_addresses = {"127.0.0.1"}});
    server_tls.use_certificate_chain(asio::buffer(cert.cert_pem));
    server_tls.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    SSL_CTX_set_max_proto_version(server_tls.native_handle(), max_version);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket socket(io), server(io);
    socket.connect(acceptor.local_endpoint());
    acceptor.accept(server);
    client.emplace(std::move(socket));
    thread = std::thread([this, fd = server.release(), script = std::move(script)] {
      SSL* ssl = SSL_new(server_tls.native_handle());
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) script(ssl, fd);
      SSL_free(ssl);
      ::close(fd);
    });
  }
  ~Peer() {
    if (client) client->close();
    finish();
  }
  // Waits for the peer's script to end.
  void finish() {
    if (thread.joinable()) thread.join();
  }

  // Starts the client's session: verify tells it to check the peer against
  // the system's roots (which do not hold the test authority).
  TlsRecords& start(bool verify = false) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);
    records = &client->start_tls_records(ssl);
    return *records;
  }

  // Runs the client's side to its end, the handshake first.
  void run(std::function<asio::awaitable<void>(AnyStream&)> body) {
    auto& records = start();
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto [ec] = co_await records.async_handshake(asio::ssl::stream_base::client, tuple_awaitable);
          EXPECT_FALSE(ec) << ec.message();
          if (!ec) co_await body(*client);
        },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
    io.run();
  }
};

void write_all(SSL* ssl, std::string_view data, std::size_t piece) {
  for (std::size_t at = 0; at < data.size();) {
    std::size_t n = 0;
    ASSERT_EQ(SSL_write_ex(ssl, data.data() + at, std::min(piece, data.size() - at), &n), 1);
    at += n;
  }
}

std::string read_exactly(SSL* ssl, std::size_t size) {
  std::string got(size, '\0');
  for (std::size_t at = 0; at < size;) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, got.data() + at, size - at, &n) != 1) {
      got.resize(at);
      break;
    }
    at += n;
  }
  return got;
}

// Reads until the end of the stream: the bytes and the error that ended it.
asio::awaitable<std::pair<std::string, error_code>> read_to_end(AnyStream& s, std::size_t piece) {
  std::string got;
  std::vector<char> buffer(piece);
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buffer), tuple_awaitable);
    got.append(buffer.data(), n);
    if (ec) co_return std::pair{got, ec};
  }
}

// Many fills of the read-ahead buffer, in records of every size the peer's
// writes make, come out in order whatever the size of the reader's pieces.
TEST(NetTlsRecords, ReadsCarryEveryByteAcrossReadAheadFills) {
  const std::string data = pattern(5 * TlsRecords::kReadAhead / 2 + 77);
  struct Case {
    std::size_t peer_piece, read_piece;
  } cases[] = {{1, 100000}, {300000, 1000}, {17, 7}, {16384, 128 * 1024}, {1 << 20, 1 << 20}};
  for (const auto& c : cases) {
    const std::string sent = c.peer_piece == 1 ? data.substr(0, 20000) : c.read_piece == 7 ? data.substr(0, 300000) : data;
    Peer peer([&](SSL* ssl, int) {
      write_all(ssl, sent, c.peer_piece);
      SSL_shutdown(ssl);
    });
    std::pair<std::string, error_code> got;
    peer.run([&](AnyStream& s) -> asio::awaitable<void> { got = co_await read_to_end(s, c.read_piece); });
    EXPECT_EQ(got.second, asio::error::eof) << c.peer_piece << "/" << c.read_piece;
    EXPECT_TRUE(got.first == sent) << c.peer_piece << "/" << c.read_piece << ": " << got.first.size() << " of "
                                   << sent.size();
  }
}

// Writes larger than one piece, gathered from several buffers, arrive whole
// and in order.
TEST(NetTlsRecords, WritesCarryEveryByteOfGatheredBuffers) {
  const std::string data = pattern(3 * TlsRecords::kWritePiece + 5, 7);
  std::string received;
  Peer peer([&](SSL* ssl, int) { received = read_exactly(ssl, data.size()); });
  peer.run([&](AnyStream& s) -> asio::awaitable<void> {
    std::string_view rest = data;
    std::vector<asio::const_buffer> parts;
    for (std::size_t size : {std::size_t{1}, std::size_t{0}, std::size_t{100000}, TlsRecords::kWritePiece, rest.size()}) {
      size = std::min(size, rest.size());
      parts.push_back(asio::buffer(rest.data(), size));
      rest.remove_prefix(size);
    }
    auto [ec, n] = co_await asio::async_write(s, parts, tuple_awaitable);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(n, data.size());
  });
  peer.finish();
  EXPECT_TRUE(received == data) << received.size() << " of " << data.size();
}

// A read and a write in flight together, the peer echoing: both directions
// keep every byte.
TEST(NetTlsRecords, ReadsAndWritesInFlightTogetherKeepBothDirections) {
  const std::string data = pattern(2 << 20, 3);
  Peer peer([&](SSL* ssl, int) {
    std::vector<char> buffer(100000);
    for (std::size_t echoed = 0; echoed < data.size();) {
      std::size_t n = 0;
      if (SSL_read_ex(ssl, buffer.data(), buffer.size(), &n) != 1) return;
      write_all(ssl, std::string_view(buffer.data(), n), n);
      echoed += n;
    }
  });
  std::string echoed;
  bool wrote = false;
  peer.run([&](AnyStream& s) -> asio::awaitable<void> {
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          for (std::size_t at = 0; at < data.size(); at += 300000) {
            auto [ec, n] = co_await asio::async_write(
                s, asio::buffer(data.data() + at, std::min<std::size_t>(300000, data.size() - at)), tuple_awaitable);
            EXPECT_FALSE(ec) << ec.message();
          }
          wrote = true;
        },
        asio::detached);
    std::vector<char> buffer(64 * 1024);
    while (echoed.size() < data.size()) {
      auto [ec, n] = co_await s.async_read_some(asio::buffer(buffer), tuple_awaitable);
      if (ec) break;
      echoed.append(buffer.data(), n);
    }
  });
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(echoed == data) << echoed.size() << " of " << data.size();
}

// The peer's last bytes wait in the socket with its close: the reader gets
// them all, then the end that the close makes.
TEST(NetTlsRecords, BytesWaitingWithThePeersCloseComeBeforeItsEnd) {
  // Less than the socket holds: the peer writes all before the reader starts.
  const std::string data = pattern(60000, 5);
  struct Case {
    const char* name;
    bool close_notify;
    error_code end;
  } cases[] = {{"close_notify", true, asio::error::eof},
               {"no close_notify", false, asio::ssl::error::stream_truncated}};
  for (const auto& c : cases) {
    Peer peer([&](SSL* ssl, int) {
      write_all(ssl, data, data.size());
      if (c.close_notify) SSL_shutdown(ssl);
    });
    std::pair<std::string, error_code> got;
    peer.run([&](AnyStream& s) -> asio::awaitable<void> {
      peer.finish();  // everything is in the socket before the first read
      got = co_await read_to_end(s, 1 << 20);
    });
    EXPECT_EQ(got.second, c.end) << c.name << ": " << got.second.message();
    EXPECT_TRUE(got.first == data) << c.name << ": " << got.first.size() << " of " << data.size();
  }
}

// A key update that asks for one in return is answered by the read that
// took it, without waiting for a write of the reader's own.
TEST(NetTlsRecords, AReadAnswersAKeyUpdateAtOnce) {
  std::promise<void> read_done, checked;
  bool answer_waiting = false;
  int updates_received = 0;
  std::string after;
  Peer peer([&](SSL* ssl, int fd) {
    SSL_set_msg_callback(ssl, [](int write_p, int, int type, const void* buf, size_t len, SSL*, void* arg) {
      if (!write_p && type == SSL3_RT_HANDSHAKE && len > 0 && static_cast<const unsigned char*>(buf)[0] == SSL3_MT_KEY_UPDATE)
        ++*static_cast<int*>(arg);
    });
    SSL_set_msg_callback_arg(ssl, &updates_received);
    ASSERT_EQ(SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED), 1);
    write_all(ssl, "x", 1);
    read_done.get_future().wait();
    pollfd p{fd, POLLIN, 0};
    answer_waiting = ::poll(&p, 1, 0) == 1;
    checked.set_value();
    after = read_exactly(ssl, 1);
  });
  peer.run([&](AnyStream& s) -> asio::awaitable<void> {
    char c = 0;
    auto [ec, n] = co_await s.async_read_some(asio::buffer(&c, 1), tuple_awaitable);
    EXPECT_FALSE(ec);
    EXPECT_EQ(c, 'x');
    read_done.set_value();
    checked.get_future().wait();  // nothing of the reader's own is sent before the check
    auto [wec, wn] = co_await asio::async_write(s, asio::buffer("y", 1), tuple_awaitable);
    EXPECT_FALSE(wec);
  });
  peer.finish();
  EXPECT_TRUE(answer_waiting);
  EXPECT_EQ(updates_received, 1);
  EXPECT_EQ(after, "y");
}

// A peer that asks for key update after key update while it reads nothing:
// the answers the session owes wait behind the stuck write, and the session
// stops taking records in once they reach the bound. All written arrives once
// the peer reads.
TEST(NetTlsRecords, AnswersOwedToAPeerThatDoesNotReadStayBounded) {
  const std::string data = pattern(1 << 20, 9);
  constexpr int kUpdates = 4000;
  int sent_updates = 0;
  std::string received;
  Peer peer([&](SSL* ssl, int fd) {
    int small = 8192;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Each update comes with a byte, so that the reader takes it in a step
    // of its own; the peer goes on while its socket takes more.
    for (; sent_updates < kUpdates; ++sent_updates) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 0) != 1) break;
      ASSERT_EQ(SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED), 1);
      write_all(ssl, "x", 1);
    }
    int large = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &large, sizeof large);
    received = read_exactly(ssl, data.size());
    SSL_shutdown(ssl);
    read_exactly(ssl, 1);  // the client's last answers, until it closes
  });
  // Small socket buffers (the peer sets its own) stop the client's write
  // at its first piece.
  peer.client->socket().set_option(asio::socket_base::send_buffer_size(8192));
  std::size_t most_queued = 0, bytes_read = 0;
  bool wrote = false;
  peer.run([&](AnyStream& s) -> asio::awaitable<void> {
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          auto [ec, n] = co_await asio::async_write(s, asio::buffer(data), tuple_awaitable);
          EXPECT_FALSE(ec) << ec.message();
          wrote = true;
        },
        asio::detached);
    auto& records = *peer.records;
    char c = 0;
    for (;;) {
      auto [ec, n] = co_await s.async_read_some(asio::buffer(&c, 1), tuple_awaitable);
      most_queued = std::max(most_queued, records.queued_output());
      if (ec) break;
      bytes_read += n;
    }
    s.close();
  });
  peer.finish();
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(received == data) << received.size() << " of " << data.size();
  EXPECT_EQ(bytes_read, static_cast<std::size_t>(sent_updates));
  EXPECT_LE(most_queued, TlsRecords::kOwedOutput + 64) << sent_updates << " updates";
}

// A peer the session does not trust ends the handshake with the verify error.
TEST(NetTlsRecords, AnUntrustedPeerFailsTheHandshake) {
  Peer peer([](SSL*, int) {});
  auto& records = peer.start(true);
  error_code got;
  asio::co_spawn(
      peer.io,
      [&]() -> asio::awaitable<void> {
        std::tie(got) = co_await records.async_handshake(asio::ssl::stream_base::client, tuple_awaitable);
        peer.client->close();
      },
      asio::detached);
  peer.io.run();
  EXPECT_TRUE(got);
  EXPECT_EQ(SSL_get_verify_result(records.native_handle()), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  ERR_clear_error();
}

}  // namespace records_test
}  // namespace
}  // namespace tessaryn::net::detail
