// Pod metrics of 10,000 and 20,000 pods with three containers each, served by
// the fake: reading the list body into records, a polling subscriber's answer
// when 1% of the pods changed (and its size when nothing did), and the totals
// of 2,000 controllers over 10,000 pods (0 controllers: the label index alone).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "fakes/apiserver/api.hpp"
#include "k8s/metrics.hpp"
#include "k8s/metrics_controllers.hpp"
#include "state/metrics_cache.hpp"

namespace {

using namespace tessaryn;

// Also the number of distinct app labels, so 10,000 pods give five to each controller.
constexpr int kControllers = 2'000;

// The index decides everything but the CPU figure, which changed sets to 250m; pod 5 has 1000005n
// otherwise. Since 40 divides 2,000, pods with the same app label share a namespace: pods 3 and
// 2003 are both workload-3 in team-3.
json::object pod(int i, bool changed) {
  json::array containers;
  for (const char* name : {"main", "sidecar", "init-helper"})
    containers.push_back(json::object{
        {"name", name},
        {"usage", {{"cpu", changed ? "250m" : fmt::format("{}n", 1'000'000 + i)}, {"memory", fmt::format("{}Ki", 20'000 + i)}}}});
  return {{"apiVersion", "metrics.k8s.io/v1beta1"},
          {"kind", "PodMetrics"},
          {"metadata",
           {{"name", fmt::format("workload-{:05}-7d9c8b6f5-x{:04}", i, i % 9973)},
            {"namespace", fmt::format("team-{}", i % 40)},
            {"labels", {{"app", fmt::format("workload-{}", i % kControllers)}, {"pod-template-hash", "7d9c8b6f5"}}}}},
          {"timestamp", "2024-05-01T12:00:07Z"},
          {"window", "20.065s"},
          {"containers", std::move(containers)}};
}

// The list bodies the fake answers: as loaded, and after 1% of the pods changed.
struct Bodies {
  std::string base, changed;
};

// Calls the handler without a connection. The bearer token has to match the one bodies() sets.
std::string list_body(fakes::ApiHandler& api) {
  fakes::Incoming in;
  in.method = "GET";
  in.target = "/apis/metrics.k8s.io/v1beta1/pods?fieldSelector=";
  in.headers = {{"authorization", "Bearer bench"}};
  return api.handle(in).body;
}

// Builds the two bodies once for each pod count; a filled base marks them as done. The returned
// reference stays valid when another count is added, because a std::map does not move its
// elements.
const Bodies& bodies(int pods) {
  static std::map<int, Bodies> served;
  auto& b = served[pods];
  if (!b.base.empty()) return b;
  fakes::ApiHandler api;
  api.set_control_token("bench", "bench");
  json::array all;
  for (int i = 0; i < pods; ++i) all.push_back(pod(i, false));
  api.load(all);
  b.base = list_body(api);
  json::array some;
  // Every hundredth pod is loaded again under its old name: 0, 100 and so on up to 9,900, which is
  // 100 of 10,000.
  for (int i = 0; i < pods; i += 100) some.push_back(pod(i, true));
  api.load(some);
  b.changed = list_body(api);
  return b;
}

// The timed work of the first benchmark and the preparation of the others. The parsed tree has to
// outlive the loop, as items refers into it.
std::vector<PodMetrics> records(const std::string& body) {
  json::value v = read_json(body);
  std::vector<PodMetrics> out;
  const auto& items = v.at("items").as_array();
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(read_pod_metrics(item));
  return out;
}

void BM_ReadPodMetricsList(benchmark::State& state) {
  const auto& b = bodies(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(records(b.base));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.base.size()));
  state.counters["body_bytes"] = static_cast<double>(b.base.size());
}
BENCHMARK(BM_ReadPodMetricsList)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// Each round answers the other listing, so 1% of the pods differ from what the subscriber holds.
void BM_SubscriberAnswerOnePercentChanged(benchmark::State& state) {
  const auto& b = bodies(static_cast<int>(state.range(0)));
  const std::vector<PodMetrics> lists[] = {records(b.base), records(b.changed)};
  std::map<PodSubscriberKey, SubscriberMetrics<PodMetrics>> subscriptions;
  const PodSubscriberKey key{"table", "ctx", "", ""};
  // One fixed time serves all answers, so no time passes for the subscriber between rounds.
  auto now = std::chrono::steady_clock::now();
  // Gives the subscriber the base listing first. Round 1 then answers lists[1], round 2 lists[0],
  // and so on, so consecutive listings always differ.
  answer_pod_subscriber(subscriptions, key, lists[0], false, now);
  std::size_t round = 0, answered = 0;
  for (auto _ : state) {
    // The answer takes the listing by move, so each round needs a fresh copy; making it is kept
    // out of the timing.
    state.PauseTiming();
    std::vector<PodMetrics> listed = lists[++round % 2];
    state.ResumeTiming();
    answered = answer_pod_subscriber(subscriptions, key, std::move(listed), false, now).size();
  }
  state.counters["answered"] = static_cast<double>(answered);
  // The listing of the last round again, so the subscriber already holds all of it.
  std::vector<PodMetrics> same = lists[round % 2];
  state.counters["unchanged_answer_bytes"] =
      static_cast<double>(serialize(answer_pod_subscriber(subscriptions, key, std::move(same), false, now)).size());
}
BENCHMARK(BM_SubscriberAnswerOnePercentChanged)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_ControllerTotals(benchmark::State& state) {
  const auto pods = records(bodies(10'000).base);
  std::vector<ControllerSelector> controllers;
  // Controller i uses the same formulas as pod(), so it selects pods i, i + 2000 and on to i +
  // 8000. With an argument of 0 the list stays empty.
  for (int i = 0; i < state.range(0); ++i)
    controllers.push_back({fmt::format("uid-{}", i), fmt::format("team-{}", i % 40),
                           {{"app", fmt::format("workload-{}", i)}, {"pod-template-hash", "7d9c8b6f5"}}});
  std::size_t answered = 0;
  for (auto _ : state) answered = controller_totals(pods, controllers).size();
  state.counters["controllers_answered"] = static_cast<double>(answered);
}
BENCHMARK(BM_ControllerTotals)->Arg(0)->Arg(kControllers)->Unit(benchmark::kMillisecond);

}  // namespace
