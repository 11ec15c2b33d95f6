// Port forwards whose pod stream breaks off: an API server of the test's own
// answers the upgrade and then ends the stream as each case says. A cut
// stream resets the local connection and is logged once with the forward's
// id; a normal end is an end of stream and logs nothing.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "base/runtime.hpp"
#include "fakes/apiserver/test_ca.hpp"
#include "k8s/portforward_listener.hpp"
#include "platform/kube/portforward_session.hpp"
#include "platform/net/spdy.hpp"
#include "platform/net/url.hpp"
#include "support/captured_log.hpp"
#include "support/kube_support.hpp"
#include "support/loopback_peer.hpp"

namespace tessaryn {
namespace {
namespace breaks_test {

namespace asio = boost::asio;
namespace spdy = net::spdy;
using namespace tessaryn::testing;

constexpr std::uint16_t kPodPort = 8080;
constexpr std::uint32_t kErrorStream = 1, kDataStream = 3;

// The server's side of one upgraded connection, for the scripts.
struct Wire {
  SSL* ssl;
  int fd;
  spdy::HeaderEncoder headers;

  void tls(std::string_view bytes) { SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())); }
  // One unmasked frame of the opcode (binary by default).
  void frame(std::string_view payload, unsigned char opcode = 0x2) {
    std::string f(1, static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
      f += static_cast<char>(payload.size());
    } else if (payload.size() < 65536) {
      f += static_cast<char>(126);
      f += static_cast<char>(payload.size() >> 8);
      f += static_cast<char>(payload.size() & 0xff);
    } else {
      f += static_cast<char>(127);
      for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((payload.size() >> shift) & 0xff);
    }
    f += payload;
    tls(f);
  }
  void close_session() { frame(std::string("\x03\xe8", 2), 0x8); }
  void data(std::uint32_t stream, std::string_view bytes, bool fin = false) {
    std::string f;
    spdy::append_data(f, stream, fin ? spdy::kFlagFin : 0, bytes);
    frame(f);
  }
  // A HEADERS frame on the stream with these headers.
  std::string headers_frame(std::uint32_t stream, const spdy::HeaderList& list) {
    std::string block, f;
    headers.encode(list, block);
    auto length = static_cast<std::uint32_t>(4 + block.size());
    f = {'\x80', '\x03', '\x00', '\x08', '\0', static_cast<char>(length >> 16), static_cast<char>(length >> 8),
         static_cast<char>(length)};
    f += {static_cast<char>(stream >> 24), static_cast<char>(stream >> 16), static_cast<char>(stream >> 8),
          static_cast<char>(stream)};
    return f + block;
  }
  // v4: a message on the channel.
  void channel(char ch, std::string_view bytes) { frame(std::string(1, ch) + std::string(bytes)); }
};

std::string websocket_accept(const std::string& key) {
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char out[64];
  int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// An API server of one connection at a time over TLS, driven by blocking
// OpenSSL calls on a thread of its own: it answers the upgrade with the
// protocol and runs the script; then it reads until the client closes.
class UpgradePeer {
 public:
  using Script = std::function<void(Wire&)>;
  UpgradePeer(std::string protocol, Script script)
      : protocol_(std::move(protocol)), script_(std::move(script)), server_([this](int fd) { serve(fd); }) {
    auto cert = ca_.issue({.common_name = "peer", .ip_addresses = {"127.0.0.1"}});
    ctx_ = SSL_CTX_new(TLS_server_method());
    BIO* c = BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size()));
    BIO* k = BIO_new_mem_buf(cert.key_pem.data(), static_cast<int>(cert.key_pem.size()));
    // The context takes references of its own to the certificate and key.
    X509* x = PEM_read_bio_X509(c, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(k, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx_, x);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(x);
    EVP_PKEY_free(key);
    BIO_free(c);
    BIO_free(k);
  }
  ~UpgradePeer() { SSL_CTX_free(ctx_); }
  std::uint16_t port() const { return server_.port(); }
  const std::string& ca_pem() const { return ca_.cert_pem(); }

 private:
  void serve(int fd) {
    // A write to a client that reset the connection fails rather than
    // ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) head += c;
      auto at = head.find("Sec-WebSocket-Key: ");
      auto end = head.find("\r\n", at);
      std::string key = at == std::string::npos ? "" : head.substr(at + 19, end - at - 19);
      Wire wire{ssl, fd, {}};
      wire.tls(fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: {}\r\nSec-WebSocket-Protocol: {}\r\n\r\n",
                           websocket_accept(key), protocol_));
      script_(wire);
      char buf[4096];
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
    SSL_free(ssl);
  }
  fakes::TestCa ca_;
  SSL_CTX* ctx_ = nullptr;
  std::string protocol_;
  Script script_;
  LoopbackServer server_;
};

// What a local client read: the bytes, and errno of the read that ended it (0 for an end of stream).
struct Received {
  std::string bytes;
  int error = 0;
};

Received receive(int fd) {
  Received r;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      r.bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    r.error = n == 0 ? 0 : errno;
    return r;
  }
}

// A forward "f" to the peer's pod port on the shared runtime while the object lives.
class Forward {
 public:
  explicit Forward(const UpgradePeer& peer) {
    kube::ClientConfig config;
    config.cluster_url = fmt::format("https://127.0.0.1:{}", peer.port());
    config.url = *net::parse_url(config.cluster_url);
    config.root_certs = kube::pem_certificates(peer.ca_pem());
    auto client = on_runtime(kube::ApiClient::build(runtime_executor(), config));
    if (!client) throw std::runtime_error(client.error()->message);
    auto strand = asio::make_strand(runtime_executor());
    auto acceptor = bind_loopback(strand, 0);
    if (!acceptor) throw std::runtime_error(acceptor.error());
    port_ = (*acceptor)->local_endpoint().port();
    asio::co_spawn(strand, serve_port_forward({"f", *client, "default", "web", kPodPort}, *acceptor, token_),
                   asio::detached);
  }
  ~Forward() { token_.cancel(); }
  std::uint16_t port() const { return port_; }

 private:
  CancellationToken token_;
  std::uint16_t port_ = 0;
};

bool eventually(const std::function<bool()>& condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return condition();
}

// The tunnel's opening: once the client's streams came (so that a break
// after this comes after the session opened), the replies to both streams and
// the first bytes.
void open_tunnel(Wire& w) {
  char opening[4096];
  SSL_read(w.ssl, opening, sizeof opening);
  std::string replies;
  spdy::append_syn_reply(replies, w.headers, kErrorStream, 0, {});
  spdy::append_syn_reply(replies, w.headers, kDataStream, 0, {});
  w.frame(replies);
  w.data(kDataStream, "first bytes");
}

// v4's opening: both channels name the port, then the first bytes.
void open_channels(Wire& w) {
  std::string port{static_cast<char>(kPodPort & 0xff), static_cast<char>(kPodPort >> 8)};
  w.channel(0, port);
  w.channel(1, port);
  w.channel(0, "first bytes");
}

struct Case {
  const char* name;
  const char* protocol;
  std::function<void(Wire&)> script;
  std::string logged;  // "" for a normal end
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    UpgradePeer peer(c.protocol, c.script);
    Forward forward(peer);
    int fd = connect_loopback(forward.port());
    ASSERT_GE(fd, 0);
    auto got = receive(fd);
    ::close(fd);
    if (c.logged.empty()) {
      EXPECT_EQ(got.error, 0) << std::strerror(got.error);
      EXPECT_EQ(got.bytes, "first bytes, last bytes");
      // Nothing comes of the connection's end in the log.
      std::this_thread::yield();
      EXPECT_EQ(log.count("failed to forward connection"), 0u) << log.text();
      continue;
    }
    EXPECT_EQ(got.error, ECONNRESET) << (got.error ? std::strerror(got.error) : "an end of stream");
    EXPECT_TRUE(eventually([&] { return log.count("failed to forward connection") == 1; })) << log.text();
    EXPECT_EQ(log.count("port-forward 'f': failed to forward connection: 0: port-forward failed: " + c.logged), 1u)
        << log.text();
  }
}

TEST(PortForwardBreaks, ACutStreamResetsTheLocalConnectionAndIsLoggedOnce) {
  const std::string tunnel = std::string(kube::kPortForwardTunnelProtocol);
  const std::string v4 = std::string(kube::kPortForwardProtocol);
  auto normal_tunnel_end = [](Wire& w) {
    open_tunnel(w);
    w.data(kDataStream, ", last bytes", true);
    w.data(kErrorStream, "", true);
    w.close_session();
  };
  std::vector<Case> cases = {
      {"tunnel: FIN, then the error stream's end", tunnel.c_str(), normal_tunnel_end, ""},
      {"v4: the server's close", v4.c_str(),
       [](Wire& w) {
         open_channels(w);
         w.channel(0, ", last bytes");
         w.close_session();
       },
       ""},
      {"tunnel: a WebSocket frame of a reserved opcode", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         w.frame("?", 0x3);
       },
       "the connection to the server broke while reading"},
      {"tunnel: a TLS alert in the clear", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         ::send(w.fd, "\x15\x03\x03\x00\x02\x02\x28", 7, MSG_NOSIGNAL);
       },
       "the connection to the server broke while reading"},
      {"tunnel: bytes that are no TLS record", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         ::send(w.fd, "garbage garbage", 15, MSG_NOSIGNAL);
       },
       "the connection to the server broke while reading"},
      {"tunnel: the TCP end without close_notify", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         ::shutdown(w.fd, SHUT_WR);
       },
       "the connection to the server broke while reading"},
      {"tunnel: a DATA frame cut short, then the close", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         std::string cut;
         spdy::append_data(cut, kDataStream, 0, std::string(1000, 'x'));
         cut.resize(100);
         w.frame(cut);
         w.close_session();
       },
       "the server closed the port-forward session before the data stream ended"},
      {"tunnel: the close before the data stream's FIN", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         w.close_session();
       },
       "the server closed the port-forward session before the data stream ended"},
      {"tunnel: the data stream reset", tunnel.c_str(),
       [](Wire& w) {
         open_tunnel(w);
         std::string rst;
         spdy::append_rst_stream(rst, kDataStream, spdy::Status::InternalError);
         w.frame(rst);
       },
       "the server reset the port-forward stream (status 6)"},
      {"v4: the TCP end without close_notify", v4.c_str(),
       [](Wire& w) {
         open_channels(w);
         ::shutdown(w.fd, SHUT_WR);
       },
       "the connection to the server broke while reading"},
      {"v4: a WebSocket frame of a reserved opcode", v4.c_str(),
       [](Wire& w) {
         open_channels(w);
         w.frame("?", 0x3);
       },
       "the connection to the server broke while reading"},
  };
  run_cases(cases);
}

// A header block is inflated up to 16 KiB and each stream takes a few header
// frames: a server that sends more fails the session at the first frame past
// either bound, however many it sends.
TEST(PortForwardBreaks, HeaderFloodsFailTheSessionAtTheBound) {
  const std::string tunnel = std::string(kube::kPortForwardTunnelProtocol);
  // Each frame of the flood inflates to 1 MiB: without a bound, every one is
  // inflated and thrown away.
  auto flood = [](std::size_t value_size, std::uint32_t stream) {
    return [value_size, stream](Wire& w) {
      open_tunnel(w);
      spdy::HeaderList list{{"x", std::string(value_size, 'v')}};
      std::string first = w.headers_frame(stream, list), again = w.headers_frame(stream, list);
      w.frame(first);
      // With the same history before it, the same bytes inflate the same.
      for (int i = 0; i < 3000; ++i) w.frame(again);
      w.data(kDataStream, ", last bytes", true);
      w.data(kErrorStream, "", true);
      w.close_session();
    };
  };
  run_cases({
      {"blocks of 1 MiB", tunnel.c_str(), flood(1 << 20, kDataStream),
       "the port-forward session sent a header block of more than 16384 bytes"},
      {"small blocks on the data stream", tunnel.c_str(), flood(16, kDataStream),
       "the port-forward session sent more than 8 header frames on stream 3"},
      {"small blocks on other streams", tunnel.c_str(), flood(16, 5),
       "the port-forward session sent more than 8 header frames on streams it was not asked for"},
  });
}

}  // namespace breaks_test
}  // namespace
}  // namespace tessaryn
