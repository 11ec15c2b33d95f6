// tessaryn-list-figures: one list of every pod of a running fake API server
// (its own process), measured in this process alone: wall time, CPU, peak
// resident size and the number of allocations. bench/list_figures.sh runs it
// beside kubectl on the same fake.
//
//   tessaryn-list-figures load KUBECONFIG N   puts N pods into the fake
//   tessaryn-list-figures MODE KUBECONFIG     lists them; MODE is one of
//     items  list_resources' road: read as it arrives, written item by item
//     tree   the whole answer read, parsed into one tree and written again
//     bare   the whole answer read and parsed, nothing more
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "k8s/client.hpp"
#include "k8s/config_location.hpp"
#include "k8s/resources.hpp"
#include "platform/net/tls.hpp"
#include "pods.hpp"
#include "state/app_state.hpp"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace tessaryn;

namespace {

constexpr const char* kContext = "fake-token";

template <class T>
T run(boost::asio::awaitable<T> a) {
  auto wrap = [](boost::asio::awaitable<T> a) -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(a); };
  return std::move(*boost::asio::co_spawn(runtime(), wrap(std::move(a)), boost::asio::use_future).get());
}

double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

kube::ApiClient client_of(TessarynState& state) {
  return run([&]() -> boost::asio::awaitable<kube::ApiClient> {
    auto handle = co_await get_client(state, kContext);
    if (!handle) throw std::runtime_error(handle.error().message);
    co_return handle->client;
  }());
}

int load(TessarynState& state, int count) {
  auto client = client_of(state);
  constexpr int kBatch = 5000;
  for (int from = 0; from < count; from += kBatch) {
    json::array pods;
    for (int i = from; i < std::min(count, from + kBatch); ++i) pods.push_back(bench_pod(i));
    auto answer = run([&]() -> boost::asio::awaitable<Expected<json::value, FailurePtr>> {
      kube::ApiRequest r;
      r.method = "POST";
      r.path = "/_fake/objects";
      r.body = json::serialize(pods);
      co_return co_await client.request(std::move(r));
    }());
    if (!answer) {
      std::fprintf(stderr, "loading failed: %s\n", answer.error()->message.c_str());
      return 1;
    }
  }
  return 0;
}

// The answer's size in bytes, or 0 when the list failed.
std::size_t list(TessarynState& state, const std::string& mode) {
  if (mode == "items") {
    auto text = run(list_objects_text(kContext, "", "", state, "v1", "Pod", ""));
    return text ? text->size() : 0;
  }
  auto client = client_of(state);
  auto body = run([&]() -> boost::asio::awaitable<Expected<net::BodyBuffer, FailurePtr>> {
    kube::ApiRequest r;
    r.path = "/api/v1/pods";
    r.query = {{"fieldSelector", ""}, {"labelSelector", ""}};
    co_return co_await client.request_text(std::move(r));
  }());
  if (!body) return 0;
  json::value whole = read_json(body->view());
  std::size_t size = body->size();
  if (mode == "tree") {
    json::array items = std::move(whole.at("items").as_array());
    size = write_json(items).size();
  }
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tessaryn-list-figures load|items|tree|bare KUBECONFIG [N]\n");
    return 2;
  }
  std::string mode = argv[1];
  logging::set_level(logging::Level::Warn);  // standard output carries the figures alone
  net::install_tls_provider();
  auto state = make_state("", "", "tessaryn-bench");
  state->config_locations.lock("could not lock config_locations")->push_back(load_file_location(argv[2], true));
  if (mode == "load") return load(*state, argc > 3 ? std::atoi(argv[3]) : 10'000);
  // The client and the kind's discovery are ready before the measured list.
  client_of(*state);
  auto alloc0 = allocations.load();
  double cpu0 = cpu_ms(), rss0 = peak_rss_mb();
  auto t0 = std::chrono::steady_clock::now();
  std::size_t bytes = list(*state, mode);
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (bytes == 0) {
    std::fprintf(stderr, "the list failed\n");
    return 1;
  }
  std::printf("%-5s wall %7.0f ms  cpu %7.0f ms  peak rss %6.1f MB (%.1f MB before)  allocations %9llu  answer %.1f MB\n",
              mode.c_str(), wall, cpu_ms() - cpu0, peak_rss_mb(), rss0,
              static_cast<unsigned long long>(allocations.load() - alloc0), bytes / 1e6);
  std::fflush(stdout);
  std::_Exit(0);
}
