#include "platform/net/local_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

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

namespace {

// A server on its own thread: HTTP answers echo the method and body; sockets
// echo each message and close after "bye".
class Running {
 public:
  Running() {
    net::LocalServerHandlers h;
    h.http = [](const net::LocalRequest& r) {
      return net::LocalResponse{200, {{"Content-Type", "text/plain"}}, r.method + " " + r.target + " " + r.body};
    };
    h.upgrade = [](const net::LocalRequest& r, std::shared_ptr<net::LocalSocket> socket) {
      std::optional<net::LocalSocketHandler> handler;
      if (r.target == "/refused") return handler;
      handler.emplace();
      handler->on_message = [socket](std::string m) {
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

}  // namespace
}  // namespace tessaryn::testing
