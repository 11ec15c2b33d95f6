// What a hostile API server or credential plugin can make the client hold:
// bodies, watch lines and error output are bounded, and error answers read
// clearly however long or odd they are.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <map>

#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/command_error.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/exec_plugin.hpp"
#include "platform/kube/watch_stream.hpp"
#include "platform/net/url.hpp"
#include "support/kube_support.hpp"
#include "support/net_support.hpp"
#include "support/peak_rss.hpp"
#include "support/watchdog.hpp"

namespace tessaryn::kube {
namespace {

namespace asio = boost::asio;
using testing::ScriptedServer;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class KubeAnswerBounds : public ::testing::Test {
 protected:
  Timings saved = timings();
  void TearDown() override { set_timings(saved); }

  // What use answers with a client of the server at url.
  template <class F>
  static auto with_client(const std::string& url, F use) {
    using T = typename decltype(use(std::declval<ApiClient&>()))::value_type;
    asio::io_context io;
    ClientConfig config;
    config.cluster_url = url;
    config.url = *net::parse_url(url);
    auto fut = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::optional<T>> {
          auto client = co_await ApiClient::build(io.get_executor(), config);
          if (!client) throw std::runtime_error(client.error()->message);
          co_return co_await use(*client);
        },
        asio::use_future);
    io.run();
    return std::move(*fut.get());
  }
};

// Blanks after the answer's first bytes, up to cap of them.
ScriptedServer::FloodAfter flood(std::size_t cap) {
  return [cap](const std::string&) { return ScriptedServer::Flood{std::string(64 * 1024, ' '), cap}; };
}

std::string head(const std::string& request) { return request.substr(0, request.find("\r\n")); }

TEST_F(KubeAnswerBounds, AnAnswerThatNeverEndsStopsAtTheBound) {
  testing::Watchdog dog("an endless answer", std::chrono::seconds(60));
  auto t = saved;
  t.api_body_limit = 4 * kMiB;
  set_timings(t);
  ScriptedServer server([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{"); },
                        false, flood(256 * kMiB));
  std::string url = fmt::format("http://user:secret@127.0.0.1:{}", server.port());
  testing::PeakRss rss("an endless list answer");
  auto answer = with_client(url, [](ApiClient& c) { return c.list("/api/v1/pods", Query{{"limit", "5"}}); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()->kind, FailureKind::Kube);
  std::string message =
      fmt::format("the answer of http://***@127.0.0.1:{}/api/v1/pods?limit=5 is larger than 4 MiB", server.port());
  EXPECT_EQ(answer.error()->message, message);
  EXPECT_LT(rss.growth_kib(), 64u * 1024);

  // The same bound and failure for a list read item by item.
  struct Count : ListItemSink {
    void item(json::value) override {}
    void restart() override {}
  };
  auto by_items = with_client(url, [](ApiClient& c) -> asio::awaitable<Expected<int, FailurePtr>> {
    Count sink;
    std::string path = "/api/v1/pods";
    Query query{{"limit", "5"}};
    FailurePtr f = co_await c.list_items(std::move(path), std::move(query), sink);
    if (f) co_return unexpected(std::move(f));
    co_return 0;
  });
  ASSERT_FALSE(by_items);
  EXPECT_EQ(by_items.error()->kind, FailureKind::Kube);
  EXPECT_EQ(by_items.error()->message, message);
  EXPECT_LT(rss.growth_kib(), 64u * 1024);
}

// A list read item by item holds one item at a time, not the answer: 64 MiB
// of items pass through while the client grows by a few MiB (the answer is
// cut before its end, so it fails as JSON once all of it has been read).
TEST_F(KubeAnswerBounds, AListReadItemByItemHoldsOneItemAtATime) {
  testing::Watchdog dog("a long list read item by item", std::chrono::seconds(60));
  ScriptedServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"items\":["); }, false,
      [](const std::string&) {
        return ScriptedServer::Flood{R"({"metadata":{"name":"x"},"data":{"k":")" + std::string(64 * 1024, 'x') + "\"}},",
                                     64 * kMiB};
      });
  struct Count : ListItemSink {
    std::size_t items = 0;
    void item(json::value) override { ++items; }
    void restart() override {}
  };
  Count sink;
  testing::PeakRss rss("a long list read item by item");
  auto read = with_client(fmt::format("http://127.0.0.1:{}", server.port()),
                          [&](ApiClient& c) -> asio::awaitable<Expected<int, FailurePtr>> {
                            std::string path = "/api/v1/pods";
                            FailurePtr f = co_await c.list_items(std::move(path), {}, sink);
                            if (f) co_return unexpected(std::move(f));
                            co_return 0;
                          });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error()->message.rfind("error decoding response body: ", 0), 0u) << read.error()->message;
  EXPECT_GT(sink.items, 900u);
  EXPECT_LT(rss.growth_kib(), 16u * 1024);
}

TEST_F(KubeAnswerBounds, AWatchLinePastTheBoundFailsTheStream) {
  testing::Watchdog dog("an endless watch line", std::chrono::seconds(60));
  auto t = saved;
  t.watch_line_limit = kMiB;
  set_timings(t);
  ScriptedServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"type\":\"ADDED\""); },
      false, flood(64 * kMiB));
  testing::PeakRss rss("an endless watch line");
  auto line = with_client(fmt::format("http://127.0.0.1:{}", server.port()),
                          [](ApiClient& c) -> asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> {
                            auto transport = client_transport(c, "/api/v1/pods");
                            Query query{{"watch", "true"}};
                            auto reader = co_await transport.watch(std::move(query));
                            if (!reader) co_return unexpected(reader.error());
                            co_return co_await (*reader)();
                          });
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error()->message, "a line of the response is longer than 1 MiB");
  EXPECT_LT(rss.growth_kib(), 32u * 1024);
}

// Error answers: a Status whose message is longer than what is read of an
// error is cut with a marker; a redirect says so instead of failing to decode.
TEST_F(KubeAnswerBounds, ErrorAnswersReadClearly) {
  auto t = saved;
  t.api_error_body_limit = 4096;
  set_timings(t);
  std::string long_message(10000, 'm');
  ScriptedServer server([&](const std::string& request) -> std::string {
    std::string line = head(request);
    if (line.find("/long-status") != std::string::npos) {
      std::string body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":")" + long_message +
                         R"(","reason":"InternalError","code":500})";
      return fmt::format("HTTP/1.1 500 Internal Server Error\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
    }
    if (line.find("/bare-redirect") != std::string::npos) return "HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\n\r\n";
    return "HTTP/1.1 302 Found\r\nLocation: https://me:pw@elsewhere.example/api\r\nContent-Length: 0\r\n\r\n";
  });
  auto url = fmt::format("http://127.0.0.1:{}", server.port());
  auto message = [&](std::string path, bool streamed) {
    return with_client(url, [&](ApiClient& c) -> asio::awaitable<CommandError> {
      FailurePtr f;
      if (streamed) {
        ApiRequest r;
        r.path = path;
        auto s = co_await c.stream(std::move(r));
        if (!s) f = s.error();
      } else {
        auto v = co_await c.list(path, {});
        if (!v) f = v.error();
      }
      co_return f ? command_error_from_kube_error(*f) : CommandError{1, "no failure", false};
    });
  };
  const std::string redirect =
      "the API server answered 302 with a redirect to https://***@elsewhere.example/api; redirects are not followed";
  EXPECT_EQ(message("/api/v1/pods", false), (CommandError{0, redirect, false}));
  EXPECT_EQ(message("/api/v1/pods", true), (CommandError{0, redirect, false}));
  EXPECT_EQ(message("/bare-redirect", false).message,
            "the API server answered 307 with a redirect to no location; redirects are not followed");

  auto cut = message("/long-status", false);
  EXPECT_EQ(cut.code, 500);
  std::string suffix = std::string(kCutMarker) + ": Internal Server Error";
  ASSERT_GT(cut.message.size(), 4000u) << cut.message;
  EXPECT_EQ(cut.message.substr(0, 100), std::string(100, 'm'));
  EXPECT_EQ(cut.message.substr(cut.message.size() - suffix.size()), suffix);
  EXPECT_LE(cut.message.size(), 4096 + suffix.size());
}

// An upgrade answer past the parser's limits is told by the limit it passed,
// not as a status the server did not send.
TEST_F(KubeAnswerBounds, UpgradeAnswersTooLargeToTakeSayWhatCame) {
  const std::string big_header = "X-Big: " + std::string(1 << 20, 'h') + "\r\n";
  std::map<std::string, std::string> answers = {
      {"/endless-refusal", "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\n\r\nno entry "},
      {"/announced-refusal", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100000000\r\n\r\n"},
      {"/big-refusal-head", "HTTP/1.1 403 Forbidden\r\n" + big_header + "\r\n"},
      {"/big-switch-head", "HTTP/1.1 101 Switching Protocols\r\n" + big_header + "\r\n"},
  };
  auto path_of = [](const std::string& request) {
    auto line = head(request);
    return line.substr(4, line.find(' ', 4) - 4);
  };
  ScriptedServer server([&](const std::string& request) { return answers.at(path_of(request)); }, false,
                        [&](const std::string& request) -> std::optional<ScriptedServer::Flood> {
                          if (path_of(request) != "/endless-refusal") return std::nullopt;
                          return ScriptedServer::Flood{std::string(64 * 1024, 'x'), std::size_t{64} << 20};
                        });
  auto url = fmt::format("http://127.0.0.1:{}", server.port());
  auto upgrade = [&](const std::string& path) {
    return with_client(url, [&](ApiClient& c) -> asio::awaitable<CommandError> {
      ApiRequest r;
      r.path = path;
      net::WebSocketRequest upgrade;
      auto s = co_await c.websocket(std::move(r), std::move(upgrade));
      co_return s ? CommandError{1, "no failure", false} : command_error_from_kube_error(*s.error());
    });
  };
  auto too_large = [&](const char* what) {
    return CommandError{0, fmt::format(fmt::runtime(what), server.port()), false};
  };
  const char* refusal = "the server refused the WebSocket upgrade at 127.0.0.1:{} with an answer larger than 8 MiB";
  const char* head_past = "the answer to the WebSocket upgrade at 127.0.0.1:{} was larger than 8 KiB";
  EXPECT_EQ(upgrade("/endless-refusal").message, too_large(refusal).message);
  EXPECT_EQ(upgrade("/announced-refusal").message, too_large(refusal).message);
  EXPECT_EQ(upgrade("/big-refusal-head").message, too_large(head_past).message);
  EXPECT_EQ(upgrade("/big-switch-head").message, too_large(head_past).message);
}

TEST(KubeApiError, StatusBodiesWholeAndCut) {
  const std::string status = R"({"kind":"Status","message":"pods \"x\" is forbidden","reason":"Forbidden","code":403})";
  struct Case {
    std::string label, body;
    bool cut;
    CommandError want;
  };
  const std::string marker(kCutMarker);
  std::vector<Case> cases = {
      {"whole", status, false, {403, "pods \"x\" is forbidden: Forbidden", false}},
      {"cut inside the message", status.substr(0, status.find("is forbidden")), true,
       {401, "pods \"x\" " + marker + ": Unauthorized", false}},
      {"cut after the message", status.substr(0, status.find("\"reason\"")), true,
       {401, "pods \"x\" is forbidden: Unauthorized", false}},
      {"cut after the reason", status.substr(0, status.find("\"code\"")), true,
       {401, "pods \"x\" is forbidden: Forbidden", false}},
      {"a whole Status is read whatever the order", R"({"code":410,"reason":"Expired","message":"too old","kind":"Status"})",
       false, {410, "too old: Expired", false}},
      {"no Status", R"({"kind":"Pod","message":"m"})", false, {401, R"({"kind":"Pod","message":"m"})" ": Unauthorized", false}},
      {"malformed", status + "x", false, {401, status + "x: Unauthorized", false}},
      {"long text", std::string(5000, 't'), false, {401, std::string(4096, 't') + marker + ": Unauthorized", false}},
      {"empty", "", false, {401, ": Unauthorized", false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(command_error_from_kube_error(*api_error(401, "Unauthorized", c.body, c.cut)), c.want) << c.label;
}

// A plugin writing lines and then 100 MB without a line feed to its error
// output: what is kept (and what reaches the window) is the last 64 KiB, the
// endless line cut at 16 KiB.
TEST(KubePluginOutput, ErrorOutputIsKeptAsABoundedTail) {
  testing::Watchdog dog("a plugin flooding its error output", std::chrono::seconds(60));
  testing::TempDir dir;
  auto plugin = testing::write_script(dir, "flood",
                                      "i=0; while [ $i -lt 8000 ]; do i=$((i+1)); echo \"line $i\"; done >&2\n"
                                      "head -c 100000000 /dev/zero | tr '\\0' x >&2\n"
                                      "exit 1\n");
  CredentialProcess p;
  p.argv = {plugin.string()};
  testing::PeakRss rss("a plugin writing 100 MB of error output");
  auto out = testing::on_runtime(run_credential_process(p));
  ASSERT_FALSE(out);
  const auto& f = *out.error();
  std::string kept(f.plugin_stderr.begin(), f.plugin_stderr.end());
  EXPECT_LE(kept.size(), 64u * 1024);
  std::string tail = std::string(16 * 1024, 'x') + std::string(kCutMarker);
  ASSERT_GE(kept.size(), tail.size());
  EXPECT_EQ(kept.substr(kept.size() - tail.size()), tail);
  EXPECT_NE(kept.find("line 8000\n"), std::string::npos);
  EXPECT_EQ(kept.find("line 1\n"), std::string::npos);
  auto shown = command_error_from_kube_error(f);
  EXPECT_EQ(shown.code, 9002);
  EXPECT_LE(shown.message.size(), 64u * 1024);
  EXPECT_LT(rss.growth_kib(), 32u * 1024);
}

}  // namespace
}  // namespace tessaryn::kube
