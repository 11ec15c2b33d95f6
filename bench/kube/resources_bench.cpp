// list_resources of 10,000 pods from the fake API server (about 22 MB of
// JSON): the whole command road below the dispatcher (client, discovery,
// request, parse, the objects moved into the result and the result written
// as JSON text), next to a bare parse and serialise of the same text. The
// peak_rss_growth_mb counter is how far the process's peak resident size rose
// while the benchmark ran; body_mb is the JSON size it compares with. The fake
// runs in the same process, so both the time and the peak of ListResources
// include the fake building and writing its answer.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "base/runtime.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "k8s/config_location.hpp"
#include "k8s/resources.hpp"
#include "platform/net/tls.hpp"
#include "pods.hpp"
#include "state/app_state.hpp"

using namespace tessaryn;

namespace {

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct ResourceFixture {
  fakes::FakeApiServer fake;
  std::shared_ptr<TessarynState> state;
  std::string body;  // the list as the API server sends it

  ResourceFixture() {
    net::install_tls_provider();
    fake.start();
    json::array pods;
    for (int i = 0; i < 10'000; ++i) pods.push_back(bench_pod(i));
    fake.api().load(pods);
    auto file = std::filesystem::temp_directory_path() / fmt::format("tessaryn-bench-{}.yaml", ::getpid());
    fake.write_kubeconfig(file);
    state = make_state("", "", "tessaryn-bench");
    state->config_locations.lock("could not lock config_locations")->push_back(load_file_location(file, true));
    std::filesystem::remove(file);
    json::array items;
    for (int i = 0; i < 10'000; ++i) items.push_back(bench_pod(i));
    body = json::serialize(json::object{{"kind", "PodList"}, {"apiVersion", "v1"}, {"items", std::move(items)}});
  }
};

ResourceFixture& fixture() {
  static ResourceFixture* s = new ResourceFixture();
  return *s;
}

void ListResources(benchmark::State& st) {
  auto& s = fixture();
  double before = peak_rss_mb();
  for (auto _ : st) {
    auto out = boost::asio::co_spawn(
                   runtime(),
                   [&]() -> boost::asio::awaitable<std::size_t> {
                     auto list = co_await list_objects("fake-token", "", "", *s.state, "v1", "Pod", "");
                     if (!list) co_return 0;
                     co_return json::serialize(*list).size();
                   },
                   boost::asio::use_future)
                   .get();
    if (out == 0) st.SkipWithError("the list failed");
    benchmark::DoNotOptimize(out);
  }
  st.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
  st.counters["body_mb"] = static_cast<double>(s.body.size()) / (1024.0 * 1024.0);
}

void BareParseAndSerialise(benchmark::State& st) {
  auto& s = fixture();
  double before = peak_rss_mb();
  for (auto _ : st) {
    json::value v = json::parse(s.body);
    auto text = json::serialize(v.at("items"));
    benchmark::DoNotOptimize(text);
  }
  st.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
  st.counters["body_mb"] = static_cast<double>(s.body.size()) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(BareParseAndSerialise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListResources)->Unit(benchmark::kMillisecond)->UseRealTime();
