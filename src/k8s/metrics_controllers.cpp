/*
 * Adds up CPU and memory per container name for a batch of workload controllers from a single list
 * of pod metrics. cmd_fetch_controller_metrics reads the selectors, fetch_controller_metrics lists
 * the pods once, controller_totals matches and sums, and write_controller_totals shapes the answer
 * as JSON. Matching goes through an index from namespace, label key and label value to pods, so a
 * controller looks at the pods sharing its first label instead of the whole list. The index holds
 * views and pointers into the pod vector, which must stay alive and unchanged while the index is
 * in use.
 */
#include "k8s/metrics_controllers.hpp"

#include <fmt/format.h>

#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "command/args.hpp"
#include "k8s/metrics.hpp"
#include "k8s/metrics_quantity.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {
// (namespace, label key, label value), viewing the texts of the listed pods.
using LabelKey = std::tuple<std::string_view, std::string_view, std::string_view>;

struct LabelKeyHash {
  std::size_t operator()(const LabelKey& k) const {
    std::hash<std::string_view> h;
    std::size_t seed = h(std::get<0>(k));
    for (auto part : {std::get<1>(k), std::get<2>(k)}) seed ^= h(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};

using LabelIndex = std::unordered_map<LabelKey, std::vector<const PodMetrics*>, LabelKeyHash>;

std::string_view text_of(const json::value* v) {
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

const json::object* labels_of(const PodMetrics& pod) {
  const json::value* labels = pod.metadata.if_contains("labels");
  return labels && labels->is_object() ? &labels->get_object() : nullptr;
}

// A pod is entered once per label, so one with three labels appears under three keys. A pod
// without a labels object is left out, and one without a namespace is filed under the empty
// namespace.
LabelIndex build_index(const std::vector<PodMetrics>& pods) {
  LabelIndex index;
  for (const auto& pod : pods) {
    const json::object* labels = labels_of(pod);
    if (!labels) continue;
    std::string_view ns = text_of(pod.metadata.if_contains("namespace"));
    for (const auto& kv : *labels) index[LabelKey{ns, kv.key(), text_of(&kv.value())}].push_back(&pod);
  }
  return index;
}

bool carries_all(const PodMetrics& pod, const std::map<std::string, std::string>& match_labels) {
  const json::object* labels = labels_of(pod);
  if (!labels) return false;
  for (const auto& [key, value] : match_labels) {
    const json::value* v = labels->if_contains(key);
    // build_index files a label value that is not a string under the empty text, so the kind is
    // checked here and such a label cannot match a selector asking for an empty value.
    if (!v || !v->is_string() || v->get_string() != value) return false;
  }
  return true;
}
}  // namespace

ControllerSelector read_controller_selector(const json::value& v) {
  auto f = record_fields(v, "ControllerSelector", {"id", "namespace", "matchLabels"});
  ControllerSelector s{read_text(*f[0]), read_text(*f[1]), {}};
  if (!f[2]->is_object())
    throw MetricsReadError(fmt::format("invalid type: {}, expected a map", args_detail::describe(*f[2])));
  for (const auto& kv : f[2]->get_object()) s.match_labels.emplace(kv.key(), read_text(kv.value()));
  return s;
}

ControllerTotals controller_totals(const std::vector<PodMetrics>& pods, const std::vector<ControllerSelector>& controllers) {
  LabelIndex index = build_index(pods);
  ControllerTotals answer;
  for (const auto& c : controllers) {
    // Without labels begin() would have nothing to point at; such a selector matches no pod rather
    // than all of them.
    if (c.match_labels.empty()) continue;
    const auto& [first_key, first_value] = *c.match_labels.begin();
    auto candidates = index.find(LabelKey{c.ns, first_key, first_value});
    if (candidates == index.end()) continue;
    std::unordered_map<std::string, ControllerUsage> totals;
    for (const PodMetrics* pod : candidates->second) {
      // The lookup settles only the first label in key order: for app=web, tier=front it yields
      // the namespace's pods with app=web, and this drops those of another tier.
      if (!carries_all(*pod, c.match_labels)) continue;
      for (const auto& container : pod->containers) {
        auto& t = totals[container.name];
        // Each reading becomes millicores before it is added, so two pods at "1500000n" count 2
        // each and give 4, not 3.
        t.cpu_usage += cpu_to_millicores(container.usage.cpu);
        t.memory_usage += memory_to_kib(container.usage.memory);
      }
    }
    // A controller without a matching container gets no entry in the answer. Of controllers
    // sharing an id, the last one with totals wins.
    if (!totals.empty()) answer.insert_or_assign(c.id, std::move(totals));
  }
  return answer;
}

json::object write_controller_totals(const ControllerTotals& totals) {
  json::object out;
  out.reserve(totals.size());
  for (const auto& [id, containers] : totals) {
    json::object per_container;
    for (const auto& [name, usage] : containers)
      per_container.emplace(name, json::object{{"cpuUsage", usage.cpu_usage}, {"memoryUsage", usage.memory_usage}});
    out.emplace(id, std::move(per_container));
  }
  return out;
}

asio::awaitable<Expected<json::object, CommandError>> fetch_controller_metrics(
    std::string context, std::string ns, std::vector<ControllerSelector> controllers, TessarynState& state) {
  auto pods = co_await list_pod_metrics(std::move(context), std::move(ns), "", state);
  if (!pods) co_return unexpected(std::move(pods.error()));
  co_return write_controller_totals(controller_totals(*pods, controllers));
}

asio::awaitable<void> cmd_fetch_controller_metrics(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto elements = arg<json::array>(inv, "controllers");
  std::vector<ControllerSelector> controllers;
  controllers.reserve(elements.size());
  try {
    for (const auto& e : elements) controllers.push_back(read_controller_selector(e));
  } catch (const MetricsReadError& e) {
    args_detail::fail(inv, "controllers", e.what());
  }
  if (!inv.app->state) throw CommandFailure(CommandError{0, "state not managed", true});
  auto answer = co_await fetch_controller_metrics(std::move(context), std::move(ns), std::move(controllers), *inv.app->state);
  if (!answer) throw CommandFailure(std::move(answer.error()));
  inv.resolver.resolve(std::move(*answer));
}

}  // namespace tessaryn
