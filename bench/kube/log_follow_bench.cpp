// A followed log from the fake API server to a channel: 50,000 lines appended
// at once, read, parsed and batched by the stream task. Reports lines per
// second; a lost, repeated or reordered line fails the run.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/runtime.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "kube/fake_client.hpp"
#include "k8s/log_stream/stream.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "platform/net/tls.hpp"

using namespace tessaryn;

namespace {

constexpr int kLines = 50'000;

// Counts the lines of "logs" messages and checks that they come in order.
class CountingChannel : public Channel {
 public:
  std::uint64_t id() const override { return 1; }
  bool send(json::value message) override {
    std::lock_guard lock(mutex_);
    if (message.at("event") == "logs")
      for (const auto& l : message.at("data").as_array()) {
        auto raw = l.at("raw").as_string();
        if (raw != fmt::format("line {} of the followed log with some text", next_)) ok_ = false;
        ++next_;
      }
    cv_.notify_all();
    return true;
  }
  // False when a line was missing, repeated or out of order.
  bool wait_for(int n) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(60), [&] { return next_ >= n; });
    return ok_ && next_ == n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int next_ = 0;
  bool ok_ = true;
};

json::value control(fakes::FakeApiServer& fake, const std::string& path, const json::value& body) {
  fakes::Incoming in;
  in.method = "POST";
  in.target = path;
  in.headers["authorization"] = "Bearer " + fake.token();
  in.body = json::serialize(body);
  return json::parse(fake.api().handle(in).body);
}

void FollowToChannel(benchmark::State& state) {
  net::install_tls_provider();
  fakes::FakeApiServer fake;
  fake.start();
  auto client = bench::make_fake_client(fake);
  control(fake, "/_fake/objects",
          json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
                          "status":{"phase":"Running"}})"));
  json::array lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(json::string(fmt::format("line {} of the followed log with some text", i)));
  int round = 0;
  for (auto _ : state) {
    std::string container = fmt::format("app-{}", round++);
    auto channel = std::make_shared<CountingChannel>();
    CancellationToken token;
    log_stream::LogStreamSpec spec{{client, "default"}, "web", container, 0, std::nullopt, channel, token};
    auto done = boost::asio::co_spawn(boost::asio::make_strand(runtime_executor()),
                                      log_stream::run_log_stream(std::move(spec)), boost::asio::use_future);
    // Wait for the follow request before the lines are written.
    while (true) {
      bool open = false;
      for (const auto& e : fake.api().journal()) open |= e.query.find("container=" + container + "&follow") == 0;
      if (open) break;
      std::this_thread::yield();
    }
    control(fake, "/_fake/logs", json::object{{"namespace", "default"}, {"pod", "web"}, {"container", container},
                                              {"lines", lines}});
    if (!channel->wait_for(kLines)) state.SkipWithError("a line was lost, repeated or reordered");
    token.cancel();
    done.get();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}

}  // namespace

BENCHMARK(FollowToChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
