#include "platform/net/local_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/timings.hpp"

#include "platform/net/local_server_client.hpp"

namespace tessaryn::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }
}  // namespace

LocalReply local_http(std::uint16_t port, std::string method, std::string target,
                      std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(loopback(port));
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (auto& [name, value] : headers) req.set(name, value);
  req.body() = std::move(body);
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  LocalReply reply;
  reply.status = res.result_int();
  for (const auto& field : res) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = std::string(field.value());
  }
  reply.body = res.body();
  return reply;
}

struct LocalWsClient::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  int status = 0;
};

LocalWsClient::LocalWsClient(std::uint16_t port, std::string target, std::string origin, std::string host)
    : impl_(std::make_unique<Impl>()) {
  impl_->ws.next_layer().connect(loopback(port));
  if (!origin.empty())
    impl_->ws.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
  websocket::response_type res;
  boost::system::error_code ec;
  impl_->ws.handshake(res, host.empty() ? "127.0.0.1:" + std::to_string(port) : host, target, ec);
  impl_->status = res.result_int();
}

LocalWsClient::~LocalWsClient() {
  boost::system::error_code ec;
  impl_->ws.next_layer().close(ec);
}

int LocalWsClient::status() const { return impl_->status; }

void LocalWsClient::send(const std::string& text) {
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text));
}

std::optional<std::string> LocalWsClient::read() {
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  impl_->ws.read(buffer, ec);
  if (ec) return std::nullopt;
  return beast::buffers_to_string(buffer.data());
}

bool LocalWsClient::last_binary() const { return impl_->ws.got_binary(); }

int local_raw_connection(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

// A server on its own thread: HTTP answers echo the method and body; sockets
// echo each message and close after "bye".
class Running {
 public:
  explicit Running(std::function<void(const std::string&)> accept_failed = {}) {
    net::LocalServerHandlers h;
    h.accept_failed = std::move(accept_failed);
    h.http = [](const net::LocalRequest& r) {
      return net::LocalResponse{200, {{"Content-Type", "text/plain"}}, r.method + " " + r.target + " " + r.body};
    };
    h.upgrade = [](const net::LocalRequest& r, std::shared_ptr<net::LocalSocket> socket) {
      std::optional<net::LocalSocketHandler> handler;
      if (r.target == "/refused") return handler;
      handler.emplace();
      handler->on_message = [socket](std::string m) {
        if (m == "mixed") {
          socket->send("text");
          socket->send_binary(std::string("bytes\n\xff\0", 8));
          socket->send("more text");
          return;
        }
        if (m == "bye") {
          socket->send("one");
          socket->send("two");
          socket->close();
          return;
        }
        socket->send("echo " + m);
      };
      return handler;
    };
    server_ = std::make_unique<net::LocalServer>(io_.get_executor(), 0, std::move(h));
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Running() {
    asio::post(io_, [this] { server_->stop(); });
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }
  std::string origin() const { return server_->origin(); }

 private:
  asio::io_context io_;
  std::unique_ptr<net::LocalServer> server_;
  std::thread thread_;
};

TEST(LocalServer, AdmitsOnlyItsOwnHostAndOrigin) {
  Running server;
  std::string port = std::to_string(server.port());
  struct Case {
    std::string method, host, origin;
    int status;
  };
  const Case cases[] = {
      {"GET", "127.0.0.1:" + port, "", 200},
      {"GET", "LocalHost:" + port, "", 200},
      {"GET", "evil.example:" + port, "", 403},
      {"GET", "127.0.0.1:1" + port, "", 403},
      {"GET", "127.0.0.1", "", 403},
      {"GET", "127.0.0.1:" + port, "http://evil.example", 200},  // reading needs no Origin
      {"POST", "127.0.0.1:" + port, server.origin(), 200},
      {"POST", "127.0.0.1:" + port, "", 403},
      {"POST", "127.0.0.1:" + port, "http://localhost:" + port, 403},
      {"PUT", "127.0.0.1:" + port, "http://evil.example", 403},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers{{"Host", c.host}};
    if (!c.origin.empty()) headers.emplace_back("Origin", c.origin);
    auto reply = local_http(server.port(), c.method, "/x?y", headers, "body");
    EXPECT_EQ(reply.status, c.status) << c.method << " Host " << c.host << " Origin " << c.origin;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.method + " /x?y body");
    }
  }
}

TEST(LocalServer, UpgradesOnlyWithItsOriginAndTheHandlersConsent) {
  Running server;
  std::string port = std::to_string(server.port());
  EXPECT_EQ(LocalWsClient(server.port(), "/ws", "").status(), 403);
  EXPECT_EQ(LocalWsClient(server.port(), "/ws", "http://evil.example").status(), 403);
  EXPECT_EQ(LocalWsClient(server.port(), "/ws", server.origin(), "evil.example:" + port).status(), 403);
  EXPECT_EQ(LocalWsClient(server.port(), "/refused", server.origin()).status(), 403);
  EXPECT_EQ(LocalWsClient(server.port(), "/ws", server.origin()).status(), 101);
}

TEST(LocalServer, SocketMessagesKeepTheirOrderAndACloseWaitsForThem) {
  Running server;
  LocalWsClient client(server.port(), "/ws", server.origin());
  ASSERT_EQ(client.status(), 101);
  for (int i = 0; i < 50; ++i) client.send(std::to_string(i));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(client.read(), "echo " + std::to_string(i));
  client.send("bye");
  EXPECT_EQ(client.read(), "one");
  EXPECT_EQ(client.read(), "two");
  EXPECT_EQ(client.read(), std::nullopt);
}

// Binary messages leave as binary frames, byte for byte, in order with the text ones.
TEST(LocalServer, BinaryMessagesKeepTheirBytesAndTheirPlace) {
  Running server;
  LocalWsClient client(server.port(), "/ws", server.origin());
  ASSERT_EQ(client.status(), 101);
  client.send("mixed");
  std::vector<std::pair<std::optional<std::string>, bool>> seen;
  for (int i = 0; i < 3; ++i) {
    auto m = client.read();
    seen.emplace_back(m, client.last_binary());
  }
  using Seen = std::pair<std::optional<std::string>, bool>;
  EXPECT_EQ(seen, (std::vector<Seen>{{"text", false}, {std::string("bytes\n\xff\0", 8), true}, {"more text", false}}));
}

TEST(LocalServer, ARequestThatDoesNotArriveWholeInTimeIsClosed) {
  Timings t = timings();
  t.local_request_limit = Millis(200);
  set_timings(t);
  Running server;
  int fd = local_raw_connection(server.port());
  ASSERT_GE(fd, 0);
  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  auto start = std::chrono::steady_clock::now();
  char buf[64];
  EXPECT_EQ(::read(fd, buf, sizeof buf), 0);  // closed, not timed out by our own read limit
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_LT(waited, std::chrono::seconds(5));
  ::close(fd);
  // A request that arrives whole is served as before.
  EXPECT_EQ(local_http(server.port(), "GET", "/x").status, 200);
  set_timings(Timings{});
}

TEST(LocalServer, AFailedAcceptWaitsBeforeTryingAgain) {
  Timings t = timings();
  t.local_accept_retry = Millis(50);
  set_timings(t);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::chrono::steady_clock::time_point> failures;
  Running server([&](const std::string&) {
    std::lock_guard lk(m);
    failures.push_back(std::chrono::steady_clock::now());
    cv.notify_all();
  });
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  // No descriptor is left for the server to accept with.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  {
    std::unique_lock lk(m);
    cv.wait_for(lk, std::chrono::seconds(10), [&] { return failures.size() >= 3; });
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(connected);
  std::vector<std::chrono::steady_clock::time_point> seen;
  {
    std::lock_guard lk(m);
    seen = failures;
  }
  ASSERT_GE(seen.size(), 3u);
  EXPECT_GE(seen[2] - seen[0], std::chrono::milliseconds(90));
  // With descriptors again the waiting connection is served.
  std::string request = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  ASSERT_EQ(::write(client, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  timeval limit{10, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buf[64] = {};
  ASSERT_GT(::read(client, buf, sizeof buf - 1), 0);
  EXPECT_TRUE(std::string_view(buf).starts_with("HTTP/1.1 200")) << buf;
  ::close(client);
  set_timings(Timings{});
}

}  // namespace
}  // namespace tessaryn::testing
