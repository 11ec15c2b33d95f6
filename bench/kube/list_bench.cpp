// Listing 10,000 pods (about 22 MB of JSON) from the fake API server: through
// the API client (request, authentication, the whole body and its parse into
// JSON) next to a bare read of the same bytes over the same kind of connection
// (TLS, kept alive). Both report bytes_per_second; their ratio is the figure.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "base/runtime.hpp"
#include "fakes/apiserver/api.hpp"
#include "pods.hpp"
#include "fakes/apiserver/server.hpp"
#include "kube/fake_client.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/net/tls.hpp"

using namespace tessaryn;

namespace {

// The order of the members matters: they are initialised as declared, and client's initialiser
// starts and fills the fake before bare and token read from it.
struct Setup {
  fakes::FakeApiServer fake;
  kube::ApiClient client;
  net::HttpClient bare;
  std::string token;

  static kube::ApiClient make_client(fakes::FakeApiServer& fake) { return bench::make_fake_client(fake); }
  // Trusts the fake's own certificate authority, as its certificate has no public one behind it.
  static net::ClientSettings bare_settings(fakes::FakeApiServer& fake) {
    net::ClientSettings s;
    s.connect.endpoint = *net::endpoint_of(*net::parse_url(fake.url()));
    net::TlsSettings tls;
    tls.ca_data = fake.ca().cert_pem();
    s.connect.tls = net::TlsConfig::build(tls);
    return s;
  }
  // Returns its argument so that starting and loading can happen inside the constructor's
  // initialiser list, ahead of make_client.
  static fakes::FakeApiServer& started(fakes::FakeApiServer& f) {
    net::install_tls_provider();
    f.start();
    json::array pods;
    for (int i = 0; i < 10'000; ++i) pods.push_back(bench_pod(i));
    f.api().load(pods);
    return f;
  }
  Setup() : client(make_client(started(fake))), bare(runtime_executor(), bare_settings(fake)), token(fake.token()) {}
};

// Built by whichever benchmark runs first, before its timed loop, and then shared. It is never
// deleted, so no destructor runs at exit.
Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

template <class T>
T run(boost::asio::awaitable<T> a) {
  // Blocks until the coroutine ends and rethrows its exception. The callers' lambdas capture by
  // reference and live just as long as this call.
  return boost::asio::co_spawn(runtime(), std::move(a), boost::asio::use_future).get();
}

void ClientList(benchmark::State& state) {
  auto& s = setup();
  // list() returns parsed JSON, which no longer tells the size of the body, so the size is taken
  // once here from the raw text, outside the timing.
  auto body = run([&]() -> boost::asio::awaitable<std::size_t> {
    kube::ApiRequest r;
    r.path = "/api/v1/pods";
    auto text = co_await s.client.request_text(std::move(r));
    co_return text ? text->size() : 0;
  }());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto list = run([&]() -> boost::asio::awaitable<std::size_t> {
      auto v = co_await s.client.list("/api/v1/pods", {});
      co_return v ? v->at("items").as_array().size() : 0;
    }());
    // A failed list counts as 0 items and so ends up here too.
    if (list != 10'000) state.SkipWithError("the list is incomplete");
    bytes += static_cast<std::int64_t>(body);
  }
  state.SetBytesProcessed(bytes);
}

void BareRead(benchmark::State& state) {
  auto& s = setup();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Sends the bearer token by hand and takes the size of the body without parsing it, so the
    // difference to ClientList is the API client's work.
    auto size = run([&]() -> boost::asio::awaitable<std::size_t> {
      net::Request r;
      r.target = "/api/v1/pods";
      r.headers = {{"Authorization", "Bearer " + s.token}, {"Accept", "application/json"}};
      auto res = co_await s.bare.send(std::move(r));
      co_return res.body.size();
    }());
    bytes += static_cast<std::int64_t>(size);
    state.counters["body_bytes"] = static_cast<double>(size);
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

// The transfer runs on the runtime's threads, so bytes per second must be divided by wall time: 22
// MB in 100 ms is 220 MB/s.
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClientList)->Unit(benchmark::kMillisecond)->UseRealTime();
