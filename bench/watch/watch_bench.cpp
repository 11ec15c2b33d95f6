// Watchers against the fake API server in a process of its own (so that the
// CPU figures are this process's alone), through start_watcher, to a page
// outbox drained by a thread that stands for the window's main loop:
//   events:  N MODIFIED events of one ConfigMap through one watcher; events/s,
//            our CPU per event apart from the CPU the benchmark spends posting
//            the changes, context switches and how often the page thread woke;
//   latency: while a watcher lists P pods on a runtime thread, how long the
//            events of another watcher on the same thread (of a second fake)
//            take to reach the page (p50, p99, max), beside the same figure
//            with no list running, and the parts of it outside the watchers;
//   hostile: watch requests in S seconds against a server that ends every
//            watch right after a bookmark and one that answers every watch
//            with 410 Gone;
//   log:     the bytes of log that E watch errors of M MB each leave;
//   idle:    W watchers of quiet lists for I seconds.
// Flags (0 skips a part): --events N (100000) --list-pods P (50000)
//   --hostile-seconds S (10) --log-errors E (100) --log-error-mb M (10)
//   --idle-watchers W (50) --idle-seconds I (60).
#include <pthread.h>
#include <unistd.h>
#include <sys/resource.h>
#include <time.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "command/text_channel.hpp"
#include "k8s/config_location.hpp"
#include "../kube/pods.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/kubeconfig.hpp"
#include "platform/net/tls.hpp"
#include "platform/webview/outbox.hpp"
#include "state/app_state.hpp"
#include "support/kube_support.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

using namespace tessaryn;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = "\"bench-t\":\"";

std::int64_t now_ns() { return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(); }

// A page outbox drained on a thread of its own, as the shell's main loop
// does. It counts its wakes and, while asked to, the time each marked event
// took from its post to the page.
class DrainedOutbox : public webview::PageOutbox {
 public:
  DrainedOutbox() : PageOutbox("main") {
    drainer_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "page");
      std::unique_lock lk(m_);
      while (!stop_) {
        cv_.wait(lk, [&] { return due_ || stop_; });
        if (stop_) break;
        // A wake for later: waited out here, as the main loop's timer would.
        if (steady_clock::now() < due_at_) {
          cv_.wait_until(lk, due_at_);
          continue;
        }
        due_ = false;
        ++wakes;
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
  std::atomic<std::uint64_t> bytes{0}, wakes{0};
  std::atomic<bool> timing{false};
  // Latencies in microseconds (page thread only while timing), and how long
  // each batch took to hand over.
  std::vector<double> latencies, deliveries;

 protected:
  void schedule(milliseconds after) override {
    {
      std::lock_guard lk(m_);
      auto at = steady_clock::now() + after;
      if (!due_ || at < due_at_) due_at_ = at;
      due_ = true;
    }
    cv_.notify_one();
  }
  bool page_present() const override { return true; }
  void deliver(std::string batch) override {
    bytes += batch.size();
    if (!timing) return;
    auto arrived = now_ns();
    // memmem skips the text far faster than a search that stops at every quote.
    const char* p = batch.data();
    const char* end = p + batch.size();
    while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), kMarker.data(), kMarker.size())) {
      p = static_cast<const char*>(hit) + kMarker.size();
      latencies.push_back(static_cast<double>(arrived - std::atoll(p)) / 1e3);
    }
    deliveries.push_back(static_cast<double>(now_ns() - arrived) / 1e3);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool due_ = false, stop_ = false;
  steady_clock::time_point due_at_{};
  std::thread drainer_;
};

// Counts what one channel was sent and whether its initial list arrived.
class CountingChannel : public Channel, public TextChannel {
 public:
  CountingChannel(ChannelPtr inner, std::atomic<std::uint64_t>& count) : inner_(std::move(inner)), count_(count) {}
  std::uint64_t id() const override { return inner_->id(); }
  bool send(json::value m) override {
    bool restarted = m.is_object() && m.get_object().contains("action") && m.at("action") == "restarted";
    bool error = m.is_object() && m.get_object().contains("action") && m.at("action") == "error";
    bool ok = inner_->send(std::move(m));
    ++count_;
    if (restarted) ++restarts;
    if (error) ++errors;
    return ok;
  }
  bool send_text(std::string t) override {
    bool restarted = t.starts_with(R"({"action":"restarted")");
    bool ok = send_json_text(*inner_, std::move(t));
    ++count_;
    if (restarted) ++restarts;
    return ok;
  }
  std::optional<TextFrame> frame(std::size_t size) const override {
    auto* text = dynamic_cast<TextChannel*>(inner_.get());
    return text ? text->frame(size) : std::nullopt;
  }
  bool send_framed(std::string t) override {
    bool restarted = std::string_view(t).substr(0, 100).find(R"({"action":"restarted")") != std::string_view::npos;
    bool ok = dynamic_cast<TextChannel&>(*inner_).send_framed(std::move(t));
    ++count_;
    if (restarted) ++restarts;
    return ok;
  }
  std::atomic<std::uint64_t> restarts{0}, errors{0};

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
    auto c = std::make_shared<CountingChannel>(
        std::make_shared<webview::PageChannel>(outbox, id, outbox->generation(), epoch), messages);
    std::lock_guard lk(m);
    channels[id] = c;
    return c;
  }
  std::shared_ptr<CountingChannel> channel_of(std::uint64_t id) {
    std::lock_guard lk(m);
    return channels[id];
  }

 private:
  std::mutex m;
  std::map<std::uint64_t, std::shared_ptr<CountingChannel>> channels;
};

double thread_cpu_s(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The CPU the fake API servers (children of this process) have used so far.
double fake_cpu_s() {
  double total = 0;
  for (const auto& p : fs::directory_iterator("/proc")) {
    std::ifstream in(p.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(fake-apiserver)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    // After the name: state, ppid, ..., utime (14th field of the line) and stime.
    if (f.size() < 13 || std::stol(f[1]) != getpid()) continue;
    total += static_cast<double>(std::stol(f[11]) + std::stol(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return total;
}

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

// The benchmark's own client of the fake, on a thread of its own so that
// what it spends can be told from what the watchers spend.
class Poster {
 public:
  explicit Poster(const fs::path& kubeconfig, const std::string& context = "fake-token") {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "poster");
      io_.run();
    });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
    std::stringstream text;
    text << std::ifstream(kubeconfig).rdbuf();
    auto parsed = kube::parse_kubeconfig(text.str());
    auto config = kube::load_client_config(std::get<kube::Kubeconfig>(parsed), context);
    client_ = run([&]() -> boost::asio::awaitable<kube::ApiClient> {
      auto c = co_await kube::ApiClient::build(io_.get_executor(), *config);
      co_return *c;
    }());
  }
  ~Poster() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  template <class T>
  T run(boost::asio::awaitable<T> a) {
    auto wrap = [](boost::asio::awaitable<T> a) -> boost::asio::awaitable<std::optional<T>> {
      co_return co_await std::move(a);
    };
    return *boost::asio::co_spawn(io_, wrap(std::move(a)), boost::asio::use_future).get();
  }
  // A request to the fake; its body is built on the poster's thread.
  json::value call(std::string method, std::string path, std::function<json::value()> body = nullptr) {
    auto answer = run([&]() -> boost::asio::awaitable<Expected<net::BodyBuffer, FailurePtr>> {
      kube::ApiRequest r;
      r.method = method;
      r.path = path;
      if (body) r.body = write_json(body());
      co_return co_await client_->request_text(std::move(r));
    }());
    if (!answer) throw std::runtime_error(fmt::format("the fake refused {} {}", method, path));
    return answer->empty() ? json::value() : json::parse(answer->view());
  }
  double cpu_s() const { return thread_cpu_s(clock_); }

 private:
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread thread_;
  clockid_t clock_{};
  std::optional<kube::ApiClient> client_;
};

json::value config_map(std::uint64_t n, const std::string& name = "churn", std::string ns = "default",
                       std::string app = "bench") {
  json::object data{{"n", std::to_string(n)}, {"note", "a value of a few dozen bytes, as configs have"}};
  return json::object{{"apiVersion", "v1"},
                      {"kind", "ConfigMap"},
                      {"metadata", {{"name", name}, {"namespace", ns}, {"labels", {{"app", app}}}}},
                      {"data", std::move(data)}};
}

// Voluntary context switches of each thread of this process, busiest first.
std::string switches_by_thread() {
  std::vector<std::pair<long, std::string>> counts;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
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

bool wait_until(const std::function<bool()>& done, seconds limit) {
  auto until = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}
bool wait_until(const std::atomic<std::uint64_t>& count, std::uint64_t n, seconds limit) {
  return wait_until([&] { return count.load() >= n; }, limit);
}

testing::Answer start_watcher(const std::shared_ptr<BenchApp>& app, const std::string& id, std::uint64_t channel,
                              const std::string& label_selector, const std::string& ns = "default",
                              const std::string& kind = "ConfigMap", const std::string& context = "fake-token") {
  return testing::call(app, "start_watcher",
                       json::object{{"id", id}, {"context", context}, {"apiVersion", "v1"}, {"kind", kind},
                                    {"namespace", ns}, {"uidMap", json::object{}}, {"fieldSelector", ""},
                                    {"labelSelector", label_selector},
                                    {"onEvent", fmt::format("__CHANNEL__:{}", channel)}});
}
void abort_watcher(const std::shared_ptr<BenchApp>& app, const std::string& id) {
  testing::call(app, "abort_watcher", json::object{{"id", id}});
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

int events_part(const std::shared_ptr<BenchApp>& app, Poster& poster, std::uint64_t events) {
  poster.call("POST", "/_fake/objects", [] { return json::array{config_map(0)}; });
  if (!start_watcher(app, "churn", 1, "").resolved) return 1;
  if (!wait_until(app->messages, 1, seconds(30))) return 1;  // "restarted"
  constexpr std::uint64_t kBatch = 4'000;
  auto base = app->messages.load();
  auto before = CpuUse::now();
  double main_before = thread_cpu_s(CLOCK_THREAD_CPUTIME_ID), poster_before = poster.cpu_s();
  auto wakes_before = app->outbox->wakes.load();
  double fake_before = fake_cpu_s();
  auto t0 = steady_clock::now();
  for (std::uint64_t sent = 0; sent < events;) {
    // At most two batches ahead of the watcher: the fake keeps 10,000 events.
    if (sent >= kBatch && !wait_until(app->messages, base + sent - kBatch, seconds(60))) return 1;
    auto n = std::min(kBatch, events - sent);
    poster.call("POST", "/_fake/objects", [&] {
      json::array batch;
      for (std::uint64_t i = 0; i < n; ++i) batch.push_back(config_map(sent + i + 1));
      return batch;
    });
    sent += n;
  }
  if (!wait_until(app->messages, base + events, seconds(120))) {
    std::fprintf(stderr, "only %llu of %llu events arrived\n",
                 static_cast<unsigned long long>(app->messages.load() - base), static_cast<unsigned long long>(events));
    return 1;
  }
  auto wall = duration<double>(steady_clock::now() - t0).count();
  auto after = CpuUse::now();
  double bench_cpu = (thread_cpu_s(CLOCK_THREAD_CPUTIME_ID) - main_before) + (poster.cpu_s() - poster_before);
  double all_cpu = after.cpu_s - before.cpu_s;
  auto wakes = app->outbox->wakes.load() - wakes_before;
  double fake_cpu = fake_cpu_s() - fake_before;
  std::printf("voluntary context switches by thread (whole run so far): %s\n", switches_by_thread().c_str());
  abort_watcher(app, "churn");
  auto per = [&](double s) { return s * 1e6 / static_cast<double>(events); };
  std::printf("watch events: %llu in %.2f s = %.0f events/s\n", static_cast<unsigned long long>(events), wall,
              static_cast<double>(events) / wall);
  std::printf("  CPU: ours %.2f s (%.1f us/event) | the benchmark's posting %.2f s (%.1f us/event) | together %.1f "
              "us/event\n",
              all_cpu - bench_cpu, per(all_cpu - bench_cpu), bench_cpu, per(bench_cpu), per(all_cpu));
  std::printf("  the fake API server (its own process): CPU %.2f s (%.0f%% of one core over the run)\n", fake_cpu,
              fake_cpu * 100 / wall);
  std::printf("  %ld context switches; the page thread woke %llu times (%.1f messages per wake)\n",
              after.switches - before.switches, static_cast<unsigned long long>(wakes),
              wakes ? static_cast<double>(events) / static_cast<double>(wakes) : 0.0);
  return 0;
}

// The contexts of the runtime, and placements that keep new tasks off every
// context but the first while they are held.
struct OneContext {
  std::vector<std::unique_ptr<RuntimePlacement>> held;
  OneContext() {
    std::vector<boost::asio::io_context*> contexts;
    std::vector<std::unique_ptr<RuntimePlacement>> probe;
    for (std::size_t i = 0; i < runtime_threads(); ++i) {
      contexts.push_back(&runtime());
      probe.push_back(std::make_unique<RuntimePlacement>(contexts.back()->get_executor()));
    }
    for (std::size_t i = 1; i < contexts.size(); ++i)
      for (int k = 0; k < 1000; ++k) held.push_back(std::make_unique<RuntimePlacement>(contexts[i]->get_executor()));
  }
};

// The quick watcher's changes come from a fake of their own: the fake serves
// one request at a time, and while it writes a page of the big list it would
// hold back every change, which says nothing of the watchers here.
int latency_part(const std::shared_ptr<BenchApp>& app, Poster& poster, const fs::path& dir, int pods) {
  testing::FakeApiserverProcess quick_fake(dir / "quick-config", "quick");
  app->state->config_locations.lock("could not lock config_locations")
      ->push_back(load_file_location(dir / "quick-config", false));
  Poster quick(dir / "quick-config", "quick-token");
  json::object pod = bench_pod(0);
  pod["metadata"].as_object().erase("namespace");
  poster.call("POST", "/_fake/generate", [&] {
    return json::object{{"template", pod}, {"count", pods}, {"namespaces", json::array{"big"}}};
  });
  quick.call("POST", "/_fake/objects", [] { return json::array{config_map(0, "tick", "quick", "tick")}; });

  OneContext placed;
  if (!start_watcher(app, "tick", 2, "", "quick", "ConfigMap", "quick-token").resolved) return 1;
  if (!wait_until([&] { return app->channel_of(2)->restarts.load() >= 1; }, seconds(30))) return 1;
  // The client of the big list's cluster is made before the figures are
  // taken (as the events part does), so that they show the list, not it.
  if (!start_watcher(app, "warm", 4, "", "warm").resolved) return 1;
  if (!wait_until([&] { return app->channel_of(4)->restarts.load() >= 1; }, seconds(30))) return 1;
  abort_watcher(app, "warm");

  // Changes of the quick watcher's ConfigMap, each marked with its post time, every 2 ms.
  std::atomic<bool> posting{true}, list_started{false};
  std::uint64_t ticks = 0;
  // Each change's round trip to the fake (microseconds), by whether the page is being timed.
  std::vector<double> posts_quiet, posts_during;
  std::thread ticker([&] {
    while (posting) {
      auto n = ++ticks;
      bool timed_now = app->outbox->timing;
      auto sent = now_ns();
      quick.call("POST", "/_fake/objects", [n] {
        auto cm = config_map(n, "tick", "quick", "tick");
        cm.at("data").as_object()["bench-t"] = std::to_string(now_ns());
        return json::array{cm};
      });
      if (timed_now) (list_started ? posts_during : posts_quiet).push_back(static_cast<double>(now_ns() - sent) / 1e3);
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  auto timed = [&](std::function<bool()> phase) {
    app->outbox->deliveries.clear();
    app->outbox->timing = true;
    bool ok = phase();
    // Let the last marked events through before the figures are read.
    std::this_thread::sleep_for(milliseconds(200));
    app->outbox->timing = false;
    std::this_thread::sleep_for(milliseconds(20));
    auto out = std::move(app->outbox->latencies);
    app->outbox->latencies.clear();
    return std::make_tuple(ok, out, std::move(app->outbox->deliveries));
  };
  auto [quiet_ok, quiet, quiet_deliveries] = timed([] {
    std::this_thread::sleep_for(seconds(2));
    return true;
  });
  auto t0 = steady_clock::now();
  double list_s = 0;
  auto [list_ok, during, during_deliveries] = timed([&] {
    list_started = true;
    if (!start_watcher(app, "big", 3, "", "big", "Pod").resolved) return false;
    bool ok = wait_until([&] { return app->channel_of(3)->restarts.load() >= 1; }, seconds(300));
    list_s = duration<double>(steady_clock::now() - t0).count();
    return ok;
  });
  posting = false;
  ticker.join();
  abort_watcher(app, "tick");
  abort_watcher(app, "big");
  if (!quiet_ok || !list_ok) return 1;
  auto line = [](const char* what, const std::vector<double>& v, const char* noun = "events") {
    std::printf("  %s: %zu %s, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, v.size(), noun, percentile(v, 0.5) / 1e3,
                percentile(v, 0.99) / 1e3, v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()) / 1e3);
  };
  std::printf("latency of another watcher's events on the same runtime thread, post to page:\n");
  line("no list running", quiet);
  line(fmt::format("while {} pods were listed ({:.2f} s to the page)", pods, list_s).c_str(), during);
  std::printf("  the changes' round trips to their fake (a process of its own):\n");
  line("no list running", posts_quiet, "changes");
  line("while the pods were listed", posts_during, "changes");
  std::printf("  and the page thread's hand-over of one batch:\n");
  line("no list running", quiet_deliveries, "batches");
  line("while the pods were listed", during_deliveries, "batches");
  return 0;
}

int hostile_part(const std::shared_ptr<BenchApp>& app, Poster& poster, int seconds_) {
  poster.call("POST", "/_fake/objects", [] { return json::array{config_map(0, "calm", "hostile", "calm")}; });
  struct Case {
    const char* what;
    json::object settings, undo;
  };
  Case cases[] = {
      {"a server that ends every watch right after a bookmark", json::object{{"limitMs", 0}},
       json::object{{"limitMs", 3'600'000}}},
      {"a server that answers every watch with 410 Gone",
       json::object{{"errorEvent", json::object{{"code", 410}, {"message", "too old resource version"}}}},
       json::object{{"errorEvent", nullptr}}},
  };
  std::uint64_t channel = 10;
  for (auto& c : cases) {
    poster.call("POST", "/_fake/watch/settings", [&] { return c.settings; });
    poster.call("DELETE", "/_fake/journal");
    if (!start_watcher(app, "hostile", channel++, "", "hostile").resolved) return 1;
    std::this_thread::sleep_for(seconds(seconds_));
    auto journal = poster.call("GET", "/_fake/journal");
    abort_watcher(app, "hostile");
    poster.call("POST", "/_fake/watch/settings", [&] { return c.undo; });
    int watches = 0, lists = 0;
    for (auto& e : journal.as_array()) {
      if (e.at("path") != "/api/v1/namespaces/hostile/configmaps") continue;
      if (std::string_view(e.at("query").as_string()).find("watch=") != std::string_view::npos) ++watches;
      else ++lists;
    }
    std::printf("%s: %d watch requests and %d list requests in %d s\n", c.what, watches, lists, seconds_);
  }
  return 0;
}

int log_part(const std::shared_ptr<BenchApp>& app, Poster& poster, int errors, int megabytes) {
  testing::TempDir logs;
  logging::init({.level = logging::Level::Info, .console = nullptr, .directory = logs.path()});
  Timings saved = timings();
  Timings quick = saved;
  // Errors as fast as the server gives them: the back-off is not what is measured here.
  quick.watch_backoff_initial = Millis(1);
  quick.watch_backoff_max = Millis(1);
  set_timings(quick);
  poster.call("POST", "/_fake/objects", [] { return json::array{config_map(0, "noisy", "noisy", "noisy")}; });
  std::string message(static_cast<std::size_t>(megabytes) << 20, 'x');
  poster.call("POST", "/_fake/watch/settings",
              [&] { return json::object{{"errorEvent", json::object{{"code", 500}, {"message", message}}}}; });
  bool ok = start_watcher(app, "noisy", 50, "", "noisy").resolved &&
            wait_until([&] { return app->channel_of(50)->errors.load() >= static_cast<std::uint64_t>(errors); },
                       seconds(600));
  abort_watcher(app, "noisy");
  poster.call("POST", "/_fake/watch/settings", [] { return json::object{{"errorEvent", nullptr}}; });
  set_timings(saved);
  logging::init({.console = nullptr});
  if (!ok) return 1;
  std::uintmax_t bytes = 0;
  int files = 0;
  for (const auto& f : fs::directory_iterator(logs.path())) {
    bytes += fs::file_size(f.path());
    ++files;
  }
  std::printf("%d watch errors of %d MB each: %ju bytes of log in %d files\n", errors, megabytes, bytes, files);
  return 0;
}

int idle_part(const std::shared_ptr<BenchApp>& app, int watchers, int seconds_) {
  auto base = app->messages.load();
  for (int i = 0; i < watchers; ++i)
    if (!start_watcher(app, fmt::format("idle-{}", i), 100 + static_cast<std::uint64_t>(i), "app=quiet").resolved)
      return 1;
  if (!wait_until(app->messages, base + static_cast<std::uint64_t>(watchers), seconds(60))) return 1;
  auto before = CpuUse::now();
  std::this_thread::sleep_for(seconds(seconds_));
  auto after = CpuUse::now();
  std::printf("idle: %d watchers for %d s: CPU %.3f s (%.2f%% of one core), %ld context switches\n", watchers, seconds_,
              after.cpu_s - before.cpu_s, (after.cpu_s - before.cpu_s) * 100.0 / seconds_,
              after.switches - before.switches);
  for (int i = 0; i < watchers; ++i) abort_watcher(app, fmt::format("idle-{}", i));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t events = 100'000;
  int list_pods = 50'000, hostile_seconds = 10, log_errors = 100, log_error_mb = 10;
  int idle_watchers = 50, idle_seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string f = argv[i];
    if (f == "--events") events = std::stoull(argv[i + 1]);
    else if (f == "--list-pods") list_pods = std::stoi(argv[i + 1]);
    else if (f == "--hostile-seconds") hostile_seconds = std::stoi(argv[i + 1]);
    else if (f == "--log-errors") log_errors = std::stoi(argv[i + 1]);
    else if (f == "--log-error-mb") log_error_mb = std::stoi(argv[i + 1]);
    else if (f == "--idle-watchers") idle_watchers = std::stoi(argv[i + 1]);
    else if (f == "--idle-seconds") idle_seconds = std::stoi(argv[i + 1]);
    else {
      std::fprintf(stderr,
                   "usage: %s [--events N] [--list-pods P] [--hostile-seconds S] [--log-errors E] [--log-error-mb M] "
                   "[--idle-watchers W] [--idle-seconds I]\n",
                   argv[0]);
      return 2;
    }
  }
  logging::init({.console = nullptr});
  net::install_tls_provider();
  testing::TempDir dir;
  testing::FakeApiserverProcess fake(dir / "config");
  Poster poster(dir / "config");
  auto app = std::make_shared<BenchApp>();
  app->state = testing::state_with_kubeconfig(dir / "config");

  if (events > 0 && events_part(app, poster, events) != 0) return 1;
  if (list_pods > 0 && latency_part(app, poster, dir.path(), list_pods) != 0) return 1;
  if (hostile_seconds > 0 && hostile_part(app, poster, hostile_seconds) != 0) return 1;
  if (log_errors > 0 && log_part(app, poster, log_errors, log_error_mb) != 0) return 1;
  if (idle_watchers > 0 && idle_seconds > 0 && idle_part(app, idle_watchers, idle_seconds) != 0) return 1;
  return 0;
}
