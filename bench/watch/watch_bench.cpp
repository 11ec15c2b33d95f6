// Watch throughput and idle cost, against the fake API server in a process of
// its own (so that the CPU figures are ours alone):
//   events: N MODIFIED events of one ConfigMap through one watcher started
//           with start_watcher, to a page channel drained by a "main" thread;
//   idle:   W watchers of quiet lists for S seconds.
// Flags: --events N (100000) --idle-watchers W (50) --idle-seconds S (60).
#include <sys/resource.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "base/runtime.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "platform/net/tls.hpp"
#include "platform/webview/outbox.hpp"
#include "support/kube_support.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

using namespace tessaryn;
using namespace std::chrono;

namespace {

// A page outbox drained on a thread of its own, as the shell's main loop does.
class DrainedOutbox : public webview::PageOutbox {
 public:
  DrainedOutbox() : PageOutbox("main") {
    drainer_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "page");
      std::unique_lock lk(m_);
      while (!stop_) {
        cv_.wait(lk, [&] { return due_ || stop_; });
        due_ = false;
        lk.unlock();
        drain();
        lk.lock();
      }
    });
  }
  ~DrainedOutbox() override {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_one();
    drainer_.join();
  }
  std::atomic<std::uint64_t> bytes{0};

 protected:
  void schedule() override {
    {
      std::lock_guard lk(m_);
      due_ = true;
    }
    cv_.notify_one();
  }
  bool page_present() const override { return true; }
  void deliver(std::string batch) override { bytes += batch.size(); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool due_ = false, stop_ = false;
  std::thread drainer_;
};

class CountingChannel : public Channel {
 public:
  CountingChannel(ChannelPtr inner, std::atomic<std::uint64_t>& count) : inner_(std::move(inner)), count_(count) {}
  std::uint64_t id() const override { return inner_->id(); }
  bool send(json::value m) override {
    bool ok = inner_->send(std::move(m));
    ++count_;
    return ok;
  }

 private:
  ChannelPtr inner_;
  std::atomic<std::uint64_t>& count_;
};

class BenchApp : public testing::TestApp {
 public:
  std::shared_ptr<DrainedOutbox> outbox = std::make_shared<DrainedOutbox>();
  std::atomic<std::uint64_t> messages{0};
  ChannelPtr channel(std::string_view, std::uint64_t id) override {
    auto epoch = outbox->open_channel(id);
    return std::make_shared<CountingChannel>(
        std::make_shared<webview::PageChannel>(outbox, id, outbox->generation(), epoch), messages);
  }
};

struct CpuUse {
  double cpu_s;
  long switches;
  static CpuUse now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {s(u.ru_utime) + s(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
  }
};

template <class T>
T on_runtime(boost::asio::awaitable<T> a) {
  auto wrap = [](boost::asio::awaitable<T> a) -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(a); };
  return *boost::asio::co_spawn(runtime(), wrap(std::move(a)), boost::asio::use_future).get();
}

json::value config_map(std::uint64_t n, const std::string& name = "churn") {
  return json::object{{"apiVersion", "v1"},
                      {"kind", "ConfigMap"},
                      {"metadata", {{"name", name}, {"namespace", "default"}, {"labels", {{"app", "bench"}}}}},
                      {"data", {{"n", std::to_string(n)}, {"note", "a value of a few dozen bytes, as configs have"}}}};
}

// Voluntary context switches of each thread of this process, busiest first.
std::string switches_by_thread() {
  std::vector<std::pair<long, std::string>> counts;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "status");
    std::string line, name;
    while (std::getline(in, line)) {
      if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("voluntary_ctxt_switches:")) counts.emplace_back(std::stol(line.substr(24)), name);
    }
  }
  std::sort(counts.rbegin(), counts.rend());
  std::string out;
  for (auto& [c, name] : counts) out += fmt::format("{}{} {}", out.empty() ? "" : ", ", name, c);
  return out;
}

bool wait_until(const std::atomic<std::uint64_t>& count, std::uint64_t n, seconds limit) {
  auto until = steady_clock::now() + limit;
  while (count.load() < n) {
    if (steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

testing::Answer start_watcher(const std::shared_ptr<BenchApp>& app, const std::string& id, std::uint64_t channel,
                              const std::string& label_selector) {
  return testing::call(app, "start_watcher",
                       json::object{{"id", id}, {"context", "fake-token"}, {"apiVersion", "v1"}, {"kind", "ConfigMap"},
                                    {"namespace", "default"}, {"uidMap", json::object{}}, {"fieldSelector", ""},
                                    {"labelSelector", label_selector},
                                    {"onEvent", fmt::format("__CHANNEL__:{}", channel)}});
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t events = 100'000;
  int idle_watchers = 50;
  int idle_seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string f = argv[i];
    if (f == "--events") events = std::stoull(argv[i + 1]);
    else if (f == "--idle-watchers") idle_watchers = std::stoi(argv[i + 1]);
    else if (f == "--idle-seconds") idle_seconds = std::stoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: %s [--events N] [--idle-watchers W] [--idle-seconds S]\n", argv[0]);
      return 2;
    }
  }
  net::install_tls_provider();
  testing::TempDir dir;
  testing::FakeApiserverProcess fake(dir / "config");
  std::stringstream text;
  text << std::ifstream(dir / "config").rdbuf();
  auto parsed = kube::parse_kubeconfig(text.str());
  auto config = kube::load_client_config(std::get<kube::Kubeconfig>(parsed), "fake-token");
  auto control = on_runtime([&]() -> boost::asio::awaitable<kube::ApiClient> {
    auto c = co_await kube::ApiClient::build(runtime_executor(), *config);
    co_return *c;
  }());
  auto load = [&](json::array objects) {
    kube::ApiRequest r;
    r.method = "POST";
    r.path = "/_fake/objects";
    r.body = write_json(json::value(std::move(objects)));
    auto answer = on_runtime(control.request_text(std::move(r)));
    if (!answer) throw std::runtime_error("the fake refused the objects");
  };

  auto app = std::make_shared<BenchApp>();
  app->state = testing::state_with_kubeconfig(dir / "config");

  // Throughput: one watcher, the fake's history fed in batches it can keep.
  load(json::array{config_map(0)});
  if (!start_watcher(app, "churn", 1, "").resolved) return 1;
  if (!wait_until(app->messages, 1, seconds(30))) return 1;  // "restarted"
  constexpr std::uint64_t kBatch = 4'000;
  auto before = CpuUse::now();
  auto t0 = steady_clock::now();
  for (std::uint64_t sent = 0; sent < events;) {
    // At most two batches ahead of the watcher: the fake keeps 10,000 events.
    if (sent >= kBatch && !wait_until(app->messages, 1 + sent - kBatch, seconds(60))) return 1;
    json::array batch;
    auto n = std::min(kBatch, events - sent);
    for (std::uint64_t i = 0; i < n; ++i) batch.push_back(config_map(sent + i + 1));
    load(std::move(batch));
    sent += n;
  }
  if (!wait_until(app->messages, 1 + events, seconds(120))) {
    std::fprintf(stderr, "only %llu of %llu events arrived\n",
                 static_cast<unsigned long long>(app->messages.load() - 1), static_cast<unsigned long long>(events));
    return 1;
  }
  auto wall = duration<double>(steady_clock::now() - t0).count();
  auto after = CpuUse::now();
  std::printf("voluntary context switches by thread (whole run): %s\n", switches_by_thread().c_str());
  testing::call(app, "abort_watcher", json::object{{"id", "churn"}});
  std::printf("watch events: %llu in %.2f s = %.0f events/s; CPU %.2f s (%.1f us/event), %ld context switches\n",
              static_cast<unsigned long long>(events), wall, static_cast<double>(events) / wall,
              after.cpu_s - before.cpu_s, (after.cpu_s - before.cpu_s) * 1e6 / static_cast<double>(events),
              after.switches - before.switches);

  // Idle: watchers of a list that does not change.
  if (idle_watchers > 0 && idle_seconds > 0) {
    auto base = app->messages.load();
    for (int i = 0; i < idle_watchers; ++i)
      if (!start_watcher(app, fmt::format("idle-{}", i), 100 + i, "app=quiet").resolved) return 1;
    if (!wait_until(app->messages, base + idle_watchers, seconds(60))) return 1;
    auto idle_before = CpuUse::now();
    std::this_thread::sleep_for(seconds(idle_seconds));
    auto idle_after = CpuUse::now();
    std::printf("idle: %d watchers for %d s: CPU %.3f s (%.2f%% of one core), %ld context switches\n", idle_watchers,
                idle_seconds, idle_after.cpu_s - idle_before.cpu_s,
                (idle_after.cpu_s - idle_before.cpu_s) * 100.0 / idle_seconds, idle_after.switches - idle_before.switches);
    for (int i = 0; i < idle_watchers; ++i) testing::call(app, "abort_watcher", json::object{{"id", fmt::format("idle-{}", i)}});
  }
  return 0;
}
