#include "platform/net/http.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>

#include "fakes/apiserver/api.hpp"
#include "support/net_support.hpp"
#include "support/scoped_timings.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;
using testing::failure_of;
using testing::fake_request;
using testing::fake_settings;
using testing::run_io;
using testing::ScriptedServer;

class NetHttp : public ::testing::Test {
 protected:
  void SetUp() override { fake.start(); }
  fakes::FakeApiServer fake;
};

TEST_F(NetHttp, RequestsReuseOneKeptAliveConnection) {
  auto statuses = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<unsigned>> {
    HttpClient client(ex, fake_settings(fake));
    std::vector<unsigned> out;
    for (int i = 0; i < 3; ++i) {
      auto r = co_await client.send(fake_request(fake, "/version"));
      EXPECT_NE(r.body.find("\"gitVersion\":\"v1.32.4-fake.1\""), std::string::npos);
      out.push_back(r.status);
    }
    EXPECT_EQ(client.idle_connections(), 1u);
    co_return out;
  });
  EXPECT_EQ(statuses, (std::vector<unsigned>{200, 200, 200}));
  EXPECT_EQ(fake.connections(), 1u);
  auto journal = fake.api().journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[2].connection, journal[0].connection);
}

TEST_F(NetHttp, ErrorStatusKeepsTheStatusBody) {
  auto r = run_io([&](asio::any_io_executor ex) -> asio::awaitable<Response> {
    HttpClient client(ex, fake_settings(fake));
    co_return co_await client.send(fake_request(fake, "/api/v1/namespaces/default/pods/missing"));
  });
  EXPECT_EQ(r.status, 404u);
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_NE(r.body.find("pods \\\"missing\\\" not found"), std::string::npos) << r.body;
}

TEST_F(NetHttp, TimeOutsAndDroppedConnections) {
  fake.api().add_fault({.path = "/slow", .delay = std::chrono::seconds(30)});
  fake.api().add_fault({.path = "/dropped", .drop = true});
  auto slow = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto settings = fake_settings(fake);
    settings.connect.timeouts.read = std::chrono::milliseconds(100);
    HttpClient client(ex, settings);
    co_await client.send(fake_request(fake, "/slow"));
  });
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->kind, FailureKind::Io);
  EXPECT_EQ(slow->io_kind, IoKind::TimedOut);
  EXPECT_EQ(slow->message, "read from 127.0.0.1:" + std::to_string(fake.port()) + " timed out");

  auto dropped = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    HttpClient client(ex, fake_settings(fake));
    co_await client.send(fake_request(fake, "/dropped"));
  });
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->kind, FailureKind::Transport);
  EXPECT_EQ(dropped->transport_kind, TransportKind::IncompleteMessage);
}

TEST(NetHttpConnect, RefusedAndUnresolvableEndpointsNameTheCause) {
  auto port = testing::free_port();
  auto refused = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    ClientSettings s;
    s.connect.endpoint = {false, "127.0.0.1", port};
    HttpClient client(ex, s);
    co_await client.send(Request{});
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, FailureKind::Other);
  EXPECT_EQ(testing::chain_text(refused),
            "tcp connect error to 127.0.0.1:" + std::to_string(port) + ", Connection refused (os error 111)");

  auto unknown = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    ClientSettings s;
    s.connect.endpoint = {false, "no-such-host.invalid", 80};
    HttpClient client(ex, s);
    co_await client.send(Request{});
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->message, "failed to look up 'no-such-host.invalid'");
}

TEST(NetHttpBody, LinesAcrossChunksWithABoundPerLine) {
  // Chunked body whose lines straddle chunk borders; the last line has no '\n'.
  ScriptedServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "5\r\n{\"a\":\r\n"
                       "9\r\n1}\n{\"b\":2\r\n"
                       "3\r\n}\n\n\r\n"
                       "4\r\ntail\r\n"
                       "0\r\n\r\n");
  });
  auto lines = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
    ClientSettings s;
    s.connect.endpoint = {false, "127.0.0.1", server.port()};
    HttpClient client(ex, s);
    auto stream = co_await client.open(Request{});
    std::vector<std::string> out;
    while (auto line = co_await stream.read_line(16)) out.push_back(*line);
    EXPECT_TRUE(stream.finished());
    co_return out;
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "", "tail"}));

  ScriptedServer long_line([](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(39, 'x') + "\n";
  });
  auto too_long = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    ClientSettings s;
    s.connect.endpoint = {false, "127.0.0.1", long_line.port()};
    HttpClient client(ex, s);
    auto stream = co_await client.open(Request{});
    co_await stream.read_line(16);
  });
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->message, "a line of the response is longer than 16 bytes");
}

TEST(NetHttpBody, APrefixOfTheBodyTellsWhetherMoreFollowed) {
  struct Case {
    std::string label, answer;
    std::string bytes;
    bool cut;
  };
  std::vector<Case> cases = {
      {"length at the bound", "Content-Length: 8\r\n\r\n12345678", "12345678", false},
      {"chunked at the bound", "Transfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n0\r\n\r\n", "12345678", false},
      {"one byte more", "Transfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n0\r\n\r\n", "12345678", true},
      {"until closed", "Connection: close\r\n\r\n1234567890", "12345678", true},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string&) { return "HTTP/1.1 200 OK\r\n" + c.answer; });
    auto prefix = run_io([&](asio::any_io_executor ex) -> asio::awaitable<ResponseStream::Prefix> {
      ClientSettings s;
      s.connect.endpoint = {false, "127.0.0.1", server.port()};
      HttpClient client(ex, s);
      auto stream = co_await client.open(Request{});
      co_return co_await stream.read_prefix(8);
    });
    EXPECT_EQ(prefix.bytes.view(), c.bytes) << c.label;
    EXPECT_EQ(prefix.cut, c.cut) << c.label;
  }
}

// A body is read into one buffer reserved from its Content-Length, never
// larger than the bound, and a body of unknown length still arrives whole.
TEST(NetHttpBody, TheBufferIsReservedFromTheLengthUpToTheBound) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string payload(3 * kMiB, 'p');
  struct Case {
    std::string label, head, body;
    std::size_t limit, size;
    bool cut;
    std::size_t max_capacity;
  };
  std::vector<Case> cases = {
      {"announced", "Content-Length: 3145728\r\n", payload, 8 * kMiB, payload.size(), false, payload.size() + 1},
      {"announced beyond the bound", "Content-Length: 1073741824\r\nConnection: close\r\n", payload, kMiB, kMiB, true,
       kMiB + 1},
      {"until closed", "Connection: close\r\n", payload, 8 * kMiB, payload.size(), false, 8 * kMiB},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string&) { return "HTTP/1.1 200 OK\r\n" + c.head + "\r\n" + c.body; }, true);
    auto prefix = run_io([&](asio::any_io_executor ex) -> asio::awaitable<ResponseStream::Prefix> {
      ClientSettings s;
      s.connect.endpoint = {false, "127.0.0.1", server.port()};
      HttpClient client(ex, s);
      auto stream = co_await client.open(Request{});
      co_return co_await stream.read_prefix(c.limit);
    });
    EXPECT_EQ(prefix.bytes.size(), c.size) << c.label;
    EXPECT_EQ(prefix.bytes.view(), std::string_view(c.body).substr(0, c.size)) << c.label;
    EXPECT_EQ(prefix.cut, c.cut) << c.label;
    EXPECT_LE(prefix.bytes.capacity(), c.max_capacity) << c.label;
  }
}

// A body comes in pieces as large as the socket holds (up to 64 KiB a read),
// not in small reads of a drained buffer, whether it is announced or chunked.
TEST(NetHttpBody, ABodyIsReadInLargePieces) {
  constexpr std::size_t kBody = 4 << 20;
  std::string body(kBody, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  std::string chunked;
  for (std::size_t at = 0; at < kBody; at += 1 << 20)
    chunked += fmt::format("{:x}\r\n{}\r\n", std::size_t{1} << 20, body.substr(at, std::size_t{1} << 20));
  chunked += "0\r\n\r\n";
  struct Case {
    std::string label, answer;
    bool chunks;  // read_chunk, else read_some into 256 KiB
  } cases[] = {
      {"announced, by chunks", fmt::format("Content-Length: {}\r\n\r\n{}", kBody, body), true},
      {"chunked, by chunks", "Transfer-Encoding: chunked\r\n\r\n" + chunked, true},
      {"announced, into a buffer", fmt::format("Content-Length: {}\r\n\r\n{}", kBody, body), false},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string&) { return "HTTP/1.1 200 OK\r\n" + c.answer; }, true);
    auto [text, reads] = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::pair<std::string, std::size_t>> {
      ClientSettings s;
      s.connect.endpoint = {false, "127.0.0.1", server.port()};
      HttpClient client(ex, s);
      auto stream = co_await client.open(Request{});
      std::string got;
      std::size_t n = 0;
      std::vector<char> into(256 * 1024);
      for (;; ++n) {
        if (c.chunks) {
          auto piece = co_await stream.read_chunk();
          if (!piece) break;
          got += *piece;
        } else {
          std::size_t k = co_await stream.read_some(into.data(), into.size());
          if (k == 0) break;
          got.append(into.data(), k);
        }
      }
      co_return std::pair{got, n};
    });
    EXPECT_TRUE(text == body) << c.label;
    // 16 KiB a read on average at least; reads of 512 bytes would take 8192.
    EXPECT_LE(reads, kBody / (16 * 1024)) << c.label;
  }
}

// The bodies being read share one budget: a body or an unfinished line that
// would take them past it fails as too large, and reads again once the other
// answers are done.
TEST(NetHttpBody, BodiesBeingReadShareOneBudget) {
  testing::ScopedTimings limits([](Timings& t) { t.api_bodies_budget = 1 << 20; });
  const std::string line(300 * 1024, 'l');
  ScriptedServer server([&](const std::string&) {
    return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}\n", line.size() + 1, line);
  });
  auto read = [&](bool lines) -> FailurePtr {
    return failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
      ClientSettings s;
      s.connect.endpoint = {false, "127.0.0.1", server.port()};
      HttpClient client(ex, s);
      auto stream = co_await client.open(Request{});
      if (lines) {
        auto got = co_await stream.read_line(1 << 20);
        EXPECT_EQ(got, line);
      } else {
        auto got = co_await stream.read_rest();
        EXPECT_EQ(got.size(), line.size() + 1);
      }
    });
  };
  {
    // Other answers hold all but 256 KiB.
    BodyBudget::Lease others;
    ASSERT_TRUE(others.hold((1 << 20) - 256 * 1024));
    for (bool lines : {false, true}) {
      auto f = read(lines);
      ASSERT_TRUE(f) << lines;
      EXPECT_EQ(f->message, "answer too large: the answers being read at once would hold more than 1 MiB") << lines;
    }
  }
  EXPECT_EQ(BodyBudget::in_use(), 0u);
  for (bool lines : {false, true}) EXPECT_FALSE(read(lines)) << lines;
  EXPECT_EQ(BodyBudget::in_use(), 0u);
}

TEST(NetHttpBody, BodyCutShortAndMalformedHeads) {
  struct Case {
    std::string answer;
    TransportKind kind;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", TransportKind::IncompleteMessage},
      {"HTTP/1.1 2x0 OK\r\n\r\n", TransportKind::ParseStatus},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", TransportKind::ParseContentLength},
      {"HTTP/1.1 200 OK\r\nBad Header\r\n\r\n", TransportKind::ParseHeader},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70 * 1024, 'a') + "\r\n\r\n", TransportKind::ParseTooLarge},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string&) { return c.answer; }, true);
    auto f = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
      ClientSettings s;
      s.connect.endpoint = {false, "127.0.0.1", server.port()};
      HttpClient client(ex, s);
      co_await client.send(Request{});
    });
    ASSERT_TRUE(f) << c.answer.substr(0, 40);
    EXPECT_EQ(f->kind, FailureKind::Transport);
    EXPECT_EQ(f->transport_kind, c.kind) << c.answer.substr(0, 40) << ": " << f->message;
  }
}

TEST(NetHttpPool, StaleConnectionIsReplacedForIdempotentRequests) {
  // The server closes every connection after its answer without saying so.
  ScriptedServer server([](const std::string& head) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  }, true);
  auto bodies = run_io([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
    ClientSettings s;
    s.connect.endpoint = {false, "127.0.0.1", server.port()};
    HttpClient client(ex, s);
    std::vector<std::string> out;
    for (const char* method : {"GET", "DELETE", "GET"}) {
      Request r;
      r.method = method;
      out.push_back((co_await client.send(r)).body);
    }
    co_return out;
  });
  EXPECT_EQ(bodies, (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(server.connections(), 3);

  auto post = failure_of([&](asio::any_io_executor ex) -> asio::awaitable<void> {
    ClientSettings s;
    s.connect.endpoint = {false, "127.0.0.1", server.port()};
    HttpClient client(ex, s);
    co_await client.send(Request{});
    Request r;
    r.method = "POST";
    r.body = "{}";
    co_await client.send(r);  // not sent twice: the failure comes back
  });
  ASSERT_TRUE(post);
  EXPECT_EQ(post->kind, FailureKind::Transport);
}

// Cancelled while connecting (at once) or while waiting for a slow answer:
// either way the request ends as cancelled, never as timed out.
TEST_F(NetHttp, CancellingARequestEndsItAsCanceled) {
  fake.api().add_fault({.path = "/slow", .delay = std::chrono::seconds(30)});
  for (int after_ms : {0, 50}) {
    FailurePtr got;
    run_io([&](asio::any_io_executor ex) -> asio::awaitable<void> {
      auto client = std::make_shared<HttpClient>(ex, fake_settings(fake));
      auto signal = std::make_shared<asio::cancellation_signal>();
      asio::co_spawn(
          ex,
          [&, client, signal]() -> asio::awaitable<void> {
            try {
              co_await client->send(fake_request(fake, "/slow"));
            } catch (const NetError& e) {
              got = e.failure;
            }
          },
          asio::bind_cancellation_slot(signal->slot(), asio::detached));
      asio::steady_timer timer(ex, std::chrono::milliseconds(after_ms));
      co_await timer.async_wait(asio::use_awaitable);
      signal->emit(asio::cancellation_type::terminal);
    });
    ASSERT_TRUE(got) << after_ms;
    EXPECT_EQ(got->kind, FailureKind::Transport) << after_ms << ": " << got->message;
    EXPECT_EQ(got->transport_kind, TransportKind::Canceled) << after_ms;
  }
}

}  // namespace
}  // namespace tessaryn::net
