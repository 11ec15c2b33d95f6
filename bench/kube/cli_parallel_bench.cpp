// Twenty kubectl runs at once, each a stand-in that takes one second, while a
// watcher of config maps on the fake API server passes on a write every few
// milliseconds. The runs hold no runtime thread while they wait, so the batch
// should take about one second and the watcher's messages should keep coming.
// Counters: batch_seconds (wall time of the twenty runs), messages (watch
// messages that arrived meanwhile) and longest_gap_ms (the longest time without
// one in that span).
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/runtime.hpp"
#include "command/dispatch.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "k8s/cmd.hpp"
#include "k8s/config_location.hpp"
#include "platform/net/tls.hpp"
#include "platform/process/environment.hpp"
#include "state/app_state.hpp"

using namespace tessaryn;

namespace {

using Clock = std::chrono::steady_clock;
// One after another these runs would take 20 seconds and ten at a time two, so batch_seconds shows
// how many really overlap.
constexpr int kRuns = 20;

// Keeps the arrival time of every watch message but "connected".
class ArrivalChannel : public Channel {
 public:
  std::uint64_t id() const override { return 1; }
  // Takes the lock because messages arrive while the benchmark's thread may be reading. The clock
  // is read under the lock, which keeps arrivals_ in time order; the gap calculation relies on
  // that.
  bool send(json::value message) override {
    if (message.at("action") == "connected") return true;
    std::lock_guard lock(mutex_);
    arrivals_.push_back(Clock::now());
    return true;
  }
  // Both ends are included. Arrivals are never cleared, so this filter is what separates one
  // iteration's messages from those of earlier ones and of the pauses between them.
  std::vector<Clock::time_point> between(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mutex_);
    std::vector<Clock::time_point> out;
    for (auto t : arrivals_)
      if (t >= from && t <= to) out.push_back(t);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> arrivals_;
};

// Gives the watcher the same recording channel whatever id it asks for, and drops events sent to
// windows.
class WatchApp : public AppHandle {
 public:
  std::shared_ptr<ArrivalChannel> arrivals = std::make_shared<ArrivalChannel>();
  void emit_all(std::string_view, json::value) override {}
  void emit_to(std::string_view, std::string_view, json::value) override {}
  ChannelPtr channel(std::string_view, std::uint64_t) override { return arrivals; }
};

// Good for one answer and one get(): a promise throws when it is set twice or asked twice for its
// future.
class Answer : public Responder {
 public:
  void resolve(json::value) override { done_.set_value(true); }
  void reject(json::value v) override {
    fmt::print(stderr, "{}\n", json::serialize(v));
    done_.set_value(false);
  }
  bool get() { return done_.get_future().get(); }

 private:
  std::promise<bool> done_;
};

// Runs a command as the UI would and blocks the calling thread until it is answered. True means
// resolved; the resolved value itself is dropped, while a rejection is printed and gives false.
bool call(const std::shared_ptr<AppHandle>& app, const std::string& command, json::object args) {
  auto answer = std::make_shared<Answer>();
  handle_invoke(&dispatch_command, Invoke{command, json::value(std::move(args)), "main", Resolver(command, answer), app, {}});
  return answer->get();
}

// A directory first on PATH whose kubectl sleeps a second.
std::filesystem::path stand_in_kubectl() {
  // mkdtemp writes the final name over the X's in place, so from the next line on tmpl is the
  // directory's real path.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tessaryn-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  auto script = std::filesystem::path(tmpl) / "kubectl";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable and run.
  std::ofstream(script) << "#!/bin/sh\nsleep 1\necho done\n";
  ::chmod(script.c_str(), 0700);
  // A copy of the snapshot is edited and put back whole. The old PATH stays behind the new
  // directory because the script's shell still has to find sleep.
  auto env = *process::environment_snapshot();
  env["PATH"] = tmpl + ":" + process::variable(env, "PATH").value_or("/usr/bin:/bin");
  process::replace_environment(std::move(env));
  return tmpl;
}

void ParallelCliRunsBesideAWatcher(benchmark::State& state) {
  net::install_tls_provider();
  auto dir = stand_in_kubectl();
  fakes::FakeApiServer fake;
  fake.start();
  fake.write_kubeconfig((dir / "kubeconfig").string());
  auto app = std::make_shared<WatchApp>();
  app->state = make_state("", "", "tessaryn-bench");
  app->state->config_locations.lock("config_locations")->push_back(load_file_location(dir / "kubeconfig", true));
  // The watcher is started once and stays up across the iterations. Its channel argument carries
  // the id that ArrivalChannel reports, 1.
  if (!call(app, "start_watcher",
            json::object{{"id", "maps"}, {"context", "fake-token"}, {"apiVersion", "v1"}, {"kind", "ConfigMap"},
                         {"namespace", "default"}, {"uidMap", json::object{}}, {"fieldSelector", ""},
                         {"labelSelector", ""}, {"onEvent", "__CHANNEL__:1"}}))
    return state.SkipWithError("the watcher did not start");

  // A config map written every 2 ms, each its own watch event.
  std::atomic<bool> writing{true};
  // The writes call the API handler directly and cost no connection. With a pause of 2 ms after
  // each, a batch of one second can see about 500 at most. The counter in the name makes each one
  // a new object.
  std::thread writer([&] {
    for (int i = 0; writing; ++i) {
      fakes::Incoming in;
      in.method = "POST";
      in.target = "/api/v1/namespaces/default/configmaps";
      in.headers["authorization"] = "Bearer " + fake.token();
      in.headers["content-type"] = "application/json";
      in.body = json::serialize(json::object{{"apiVersion", "v1"},
                                             {"kind", "ConfigMap"},
                                             {"metadata", json::object{{"name", fmt::format("map-{}", i)}}},
                                             {"data", json::object{{"i", std::to_string(i)}}}});
      fake.api().handle(in);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  for (auto _ : state) {
    auto start = Clock::now();
    std::vector<std::future<std::string>> runs;
    // All runs are launched before the first is waited for; waiting inside this loop would run
    // them one by one.
    for (int i = 0; i < kRuns; ++i)
      runs.push_back(boost::asio::co_spawn(runtime(), run_cli(*app->state, {"kubectl", "--context", "fake-token", {"version"}}),
                                           boost::asio::use_future));
    bool all_done = true;
    for (auto& r : runs) {
      // get() rethrows what a run threw. Catching it here lets the loop wait for the remaining
      // runs, which still use the app state.
      try {
        all_done &= r.get() == "done\n";
      } catch (...) {
        all_done = false;
      }
    }
    auto end = Clock::now();
    if (!all_done) state.SkipWithError("a run failed");
    auto arrived = app->arrivals->between(start, end);
    // The gaps include the edges of the span. With a start at 0, messages at 5, 9 and 400 ms and
    // the end at 1000, they are 5, 4, 391 and 600, so the result is 600. With no message at all it
    // is the whole span.
    Clock::duration longest{};
    auto last = start;
    for (auto t : arrived) {
      longest = std::max(longest, t - last);
      last = t;
    }
    longest = std::max(longest, end - last);
    // Assigned, not added up, so the report shows the last iteration's figures.
    state.counters["batch_seconds"] = std::chrono::duration<double>(end - start).count();
    state.counters["messages"] = static_cast<double>(arrived.size());
    state.counters["longest_gap_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  }
  // The writer uses this flag and the fake by reference, so it is joined before either goes out of
  // scope. The watcher is then stopped while its server is still up.
  writing = false;
  writer.join();
  call(app, "abort_watcher", json::object{{"id", "maps"}});
  // With an error code, a failed clean-up does not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

// The benchmark's thread mostly waits, so its CPU time would say little; wall time is used. The
// count is fixed because one iteration takes a second or more.
BENCHMARK(ParallelCliRunsBesideAWatcher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
