#include "platform/net/websocket.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>

#include <array>
#include <span>

#include "support/net_support.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;
using testing::run_io;

TEST(NetWebSocket, NegotiatesASubprotocolAndEchoesBinaryAndText) {
  fakes::FakeApiServer fake;
  fake.start();
  auto settings = testing::fake_settings(fake).connect;
  auto result = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
    WebSocketRequest request;
    request.target = "/_fake/ws-echo";
    request.subprotocols = {"v5.channel.k8s.io", "v4.channel.k8s.io"};
    auto ws = co_await WebSocket::connect(ex, settings, request);
    std::vector<std::string> out;
    out.push_back(ws.subprotocol());
    std::string binary("\x00\x01\xFFpayload", 10);
    co_await ws.write(binary, true);
    auto m1 = co_await ws.read();
    EXPECT_TRUE(m1 && m1->binary);
    EXPECT_EQ(m1->data, binary);
    co_await ws.write("hello", false);
    auto m2 = co_await ws.read();
    EXPECT_TRUE(m2 && !m2->binary);
    out.push_back(m2 ? m2->data : std::string());
    co_await ws.write("close", false);  // the echo server closes with a reason
    auto end = co_await ws.read();
    EXPECT_FALSE(end);
    out.push_back(std::to_string(ws.close_code().value_or(0)) + " " + ws.close_reason());
    co_return out;
  });
  EXPECT_EQ(result, (std::vector<std::string>{"v5.channel.k8s.io", "hello", "1001 asked to close"}));
}

TEST(NetWebSocket, ConcurrentReaderAndWriter) {
  fakes::FakeApiServer fake;
  fake.start();
  auto settings = testing::fake_settings(fake).connect;
  constexpr int count = 200;
  auto received = run_io([&](asio::any_io_executor ex) -> asio::awaitable<int> {
    WebSocketRequest request;
    request.target = "/_fake/ws-echo";
    auto ws = std::make_shared<WebSocket>(co_await WebSocket::connect(ex, settings, request));
    asio::co_spawn(
        ex,
        [ws]() -> asio::awaitable<void> {
          for (int i = 0; i < count; ++i) co_await ws->write(std::to_string(i));
        },
        asio::detached);
    int n = 0;
    while (n < count) {
      auto m = co_await ws->read();
      if (!m) break;
      EXPECT_EQ(m->data, std::to_string(n));
      ++n;
    }
    co_await ws->close();
    co_return n;
  });
  EXPECT_EQ(received, count);
}

// Byte streams in messages: a message written in parts comes back in pieces
// no larger than the buffer, its end marked, both when the caller runs on the
// session's own executor (straight to the stream) and when it does not.
TEST(NetWebSocket, PartsAndPiecesOfMessages) {
  fakes::FakeApiServer fake;
  fake.start();
  auto settings = testing::fake_settings(fake).connect;
  for (bool own_executor : {true, false}) {
    SCOPED_TRACE(own_executor ? "on the session's executor" : "from another executor");
    auto got = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
      WebSocketRequest request;
      request.target = "/_fake/ws-echo";
      if (own_executor) request.strand = ex;
      auto ws = co_await WebSocket::connect(ex, settings, request);
      const std::string a = "abcd", b = "efg";
      std::array<asio::const_buffer, 2> parts{asio::buffer(a), asio::buffer(b)};
      co_await ws.write(parts);
      co_await ws.write(std::span<const asio::const_buffer>(parts.data(), 1));
      std::vector<std::string> out;
      for (int i = 0; i < 3; ++i) {
        char buf[5];
        auto piece = co_await ws.read_some(asio::buffer(buf));
        out.push_back(std::string(buf, piece.size) + (piece.message_end ? "|" : "") + (piece.binary ? "" : "T"));
      }
      co_return out;
    });
    EXPECT_EQ(got, (std::vector<std::string>{"abcde", "fg|", "abcd|"})) << ::testing::PrintToString(got);
  }
}

TEST(NetWebSocket, RefusedUpgradeKeepsTheAnswer) {
  fakes::FakeApiServer fake;
  fake.start();
  auto settings = testing::fake_settings(fake).connect;
  try {
    run_io([&](asio::any_io_executor ex) -> asio::awaitable<void> {
      WebSocketRequest request;
      request.target = "/api/v1/namespaces/default/pods/p/exec";
      co_await WebSocket::connect(ex, settings, request);
    });
    ADD_FAILURE() << "the upgrade was not refused";
  } catch (const UpgradeRefused& e) {
    EXPECT_EQ(e.response.status, 401u);
    EXPECT_NE(e.response.body.find("\"reason\":\"Unauthorized\""), std::string::npos) << e.response.body;
    EXPECT_EQ(e.failure->message, "the server refused the WebSocket upgrade: 401 Unauthorized");
  }
}

}  // namespace
}  // namespace tessaryn::net
