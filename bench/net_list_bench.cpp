// Listing 10,000 pods from the fake API server: through the HTTP client, and
// as a bare read of the same bytes over the same kind of connection (TLS,
// kept alive). The ratio of the two MB/s figures is the HTTP layer's cost.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <memory>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "platform/net/http.hpp"

namespace {

namespace asio = boost::asio;
using namespace tessaryn;

constexpr int pod_count = 10'000;

// Started and filled on the first call, then shared by both benchmarks, so they read the same
// list. The server is never deleted, so its destructor does not run at exit.
fakes::FakeApiServer& fake() {
  static auto* server = [] {
    auto* s = new fakes::FakeApiServer();
    s->start();
    json::array pods;
    for (int i = 0; i < pod_count; ++i) {
      // The five-digit index alone makes the name unique, since the suffix repeats after 9973
      // pods: pod 9973 ends in x0000, as pod 0 does.
      std::string name = fmt::format("workload-{:05}-7d9c8b6f5-x{:04}", i, i % 9973);
      pods.push_back(json::object{
          {"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata",
           {{"name", name},
            {"namespace", fmt::format("team-{}", i % 40)},
            {"labels", {{"app", fmt::format("workload-{}", i % 500)}, {"pod-template-hash", "7d9c8b6f5"}}},
            {"ownerReferences", json::array{json::object{{"apiVersion", "apps/v1"}, {"kind", "ReplicaSet"},
                                                         {"name", "workload-7d9c8b6f5"}, {"controller", true}}}}}},
          {"spec",
           {{"nodeName", fmt::format("node-{}", i % 60)},
            {"containers", json::array{json::object{
                               {"name", "main"},
                               {"image", "registry.example.test/team/workload:1.42.0"},
                               {"ports", json::array{json::object{{"containerPort", 8080}, {"protocol", "TCP"}}}},
                               {"resources", {{"requests", {{"cpu", "100m"}, {"memory", "128Mi"}}}}}}}}}},
          {"status",
           {{"phase", "Running"},
            {"podIP", fmt::format("10.{}.{}.{}", i / 65536 % 256, i / 256 % 256, i % 256)},
            {"containerStatuses", json::array{json::object{{"name", "main"}, {"ready", true}, {"restartCount", 0}}}}}}});
    }
    // Loading comes before the pointer is handed out, so the first request already meets the full
    // list.
    s->api().load(pods);
    return s;
  }();
  return *server;
}

// Used by both benchmarks, so that they connect to the same endpoint with the same TLS settings.
net::ConnectSettings connect_settings() {
  net::ConnectSettings c;
  c.endpoint = *net::endpoint_of(*net::parse_url(fake().url()));
  net::TlsSettings tls;
  tls.ca_data = fake().ca().cert_pem();
  c.tls = net::TlsConfig::build(tls);
  return c;
}

// The client is made once, outside the timed loop, so its connection can be used again by later
// iterations. Only body bytes are counted, as in the bare read.
void BM_ListPodsThroughHttpClient(benchmark::State& state) {
  asio::io_context io;
  net::ClientSettings settings;
  settings.connect = connect_settings();
  net::HttpClient client(io.get_executor(), settings);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // This only queues the coroutine; it runs inside io.run() below, while everything it captures
    // by reference is still alive.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          net::Request req;
          req.target = "/api/v1/pods";
          req.headers = {{"Authorization", "Bearer " + fake().token()}, {"Accept", "application/json"}};
          auto r = co_await client.send(req);
          bytes += r.body.size();
        },
        asio::detached);
    // A context that has run out of work counts as stopped, and run() would return at once without
    // this.
    io.restart();
    io.run();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The total over all iterations in units of 1,000,000 bytes, which the library divides by the
  // elapsed time.
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// The same request written by hand; the answer is read as raw bytes until
// its Content-Length is complete, without any HTTP parsing.
void BM_ListPodsBareRead(benchmark::State& state) {
  asio::io_context io;
  // Empty until the coroutine below has connected. Connecting finishes in the io.run() before the
  // loop, so the TLS handshake is not timed.
  std::optional<net::Stream> stream;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { stream.emplace(co_await net::Stream::connect(io.get_executor(), connect_settings())); },
      asio::detached);
  io.run();
  // HTTP/1.1 keeps a connection open unless told otherwise, so the same text can be sent on the
  // same stream in each iteration. The empty line at its end completes the request.
  std::string request = fmt::format("GET /api/v1/pods HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\n"
                                    "Accept: application/json\r\n\r\n",
                                    fake().port(), fake().token());
  std::size_t bytes = 0;
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          co_await stream->write(request);
          std::string head;
          // While expected is npos the end of the headers has not been seen; after that it is the
          // body length to wait for.
          std::size_t body = 0, expected = std::string::npos;
          while (expected == std::string::npos || body < expected) {
            std::size_t n = co_await stream->read_some(buffer.data(), buffer.size());
            if (n == 0) break;
            // Once the length is known the bytes are counted and dropped, so the buffer is simply
            // overwritten by the next read.
            if (expected != std::string::npos) {
              body += n;
              continue;
            }
            // The blank line that ends the headers can be split between two reads, so the search
            // runs over all that has come so far.
            head.append(buffer.data(), n);
            auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            auto cl = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the carriage return after
            // the digits. The header must be spelt exactly so.
            expected = std::stoul(head.substr(cl + 16));
            // The last read of the headers may also bring the start of the body. With 1000 bytes
            // in head and the blank line found at 196, 1000 - 196 - 4 = 800 of them are body.
            body = head.size() - end - 4;
          }
          bytes += body;
        },
        asio::detached);
    io.restart();
    io.run();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

// Real time makes the rates include the waiting for the server, which the CPU time of this thread
// would leave out.
BENCHMARK(BM_ListPodsThroughHttpClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPodsBareRead)->Unit(benchmark::kMillisecond)->UseRealTime();
