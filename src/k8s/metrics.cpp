/*
 * Lists pod and node metrics and, for a caller with a subscriber id, answers only the records that
 * are new or have moved enough since they were last sent to it. A command reads its arguments into
 * a MetricsCall; the collect functions list the records over the network and then, under the lock
 * of the matching map, compare them with what the subscriber holds. Such an answer is a difference
 * to merge, not a full list, and objects that vanished are not named in it. Without an id the full
 * list is returned and the cache is left alone.
 */
#include "k8s/metrics.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/timings.hpp"
#include "command/args.hpp"
#include "k8s/client.hpp"
#include "k8s/metrics_quantity.hpp"
#include "platform/kube/paths.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {
constexpr std::string_view kGroup = "metrics.k8s.io";
constexpr std::string_view kVersion = "v1beta1";
constexpr double kCpuThreshold = 0.001;               // cores
constexpr std::int64_t kMemoryThreshold = 1'048'576;  // bytes

CommandError unreadable(std::string_view what) {
  return command_error_from_kube_error(
      *make_failure(FailureKind::Kube, fmt::format("error decoding response body: {}", what)));
}

template <class Record>
asio::awaitable<Expected<std::vector<Record>, CommandError>> list_records(std::string context, kube::ResourcePath where,
                                                                          std::string field_selector,
                                                                          TessarynState& state,
                                                                          Record (*read)(const json::value&)) {
  auto handle = co_await get_client(state, context);
  if (!handle) co_return unexpected(std::move(handle.error()));
  kube::ApiClient client = std::move(handle->client);
  handle->cached.reset();
  auto path = kube::resource_path(where);
  if (!path) co_return unexpected(command_error_from_kube_error(*path.error()));
  kube::Query query;
  query.emplace_back("fieldSelector", std::move(field_selector));
  auto answer = co_await client.list(std::move(*path), std::move(query));
  if (!answer) co_return unexpected(command_error_from_kube_error(*answer.error()));
  const json::value* items = answer->is_object() ? answer->get_object().if_contains("items") : nullptr;
  if (!items) co_return unexpected(unreadable("missing field `items`"));
  std::vector<Record> records;
  // A null list means no items, unlike a missing one, which is an error.
  if (items->is_null()) co_return records;
  if (!items->is_array()) co_return unexpected(unreadable("invalid type for `items`: expected a sequence"));
  records.reserve(items->get_array().size());
  try {
    // One record that cannot be read fails the whole list, so a caller does not take a partial
    // list for a complete one.
    for (const auto& item : items->get_array()) records.push_back(read(item));
  } catch (const MetricsReadError& e) {
    co_return unexpected(unreadable(e.what()));
  }
  co_return records;
}

const json::string* meta_text(const json::object& metadata, std::string_view key) {
  const json::value* v = metadata.if_contains(key);
  return v && v->is_string() ? &v->get_string() : nullptr;
}

// The answer for one subscriber, under the lock of its map: purges aged
// subscriptions, then compares each keyed record with what the subscriber
// holds, keeping the held record of an unchanged object so that small
// changes add up until they pass the threshold.
template <class Key, class Record, class KeyOf, class Changed, class Write>
json::array answer_subscriber(std::map<Key, SubscriberMetrics<Record>>& subscriptions, const Key& key,
                              std::vector<Record> listed, bool manual_refresh,
                              std::chrono::steady_clock::time_point now, KeyOf key_of, Changed changed,
                              Write write) {
  const auto lifetime = timings().metrics_subscription_lifetime;
  // Runs before the lookup, so a subscription that has reached its lifetime is dropped even for
  // the calling key, which then starts afresh and gets every record.
  std::erase_if(subscriptions, [&](const auto& entry) { return now - entry.second.created >= lifetime; });
  SubscriberMetrics<Record> previous{{}, now};
  if (auto node = subscriptions.extract(key)) previous = std::move(node.mapped());

  // Carries the first creation time over, so use does not prolong a subscription.
  SubscriberMetrics<Record> next{{}, previous.created};
  next.last_returned.reserve(listed.size());
  json::array result;
  for (auto& record : listed) {
    auto object_key = key_of(record);
    // Without a key the record cannot be recognised next time, so it is sent on each call and not
    // held.
    if (!object_key) {
      result.push_back(write(record));
      continue;
    }
    auto held = previous.last_returned.extract(*object_key);
    // Compares with the record last sent, not the one last listed. CPU held at 0.1000 cores stays
    // held when 0.1006 is listed; at 0.1011 the difference from 0.1000 passes 0.001 and the record
    // is sent. A manual refresh sends every record and makes the new values the held ones.
    if (held && !manual_refresh && !changed(held.mapped(), record)) {
      next.last_returned.insert(std::move(held));
      continue;
    }
    result.push_back(write(record));
    // Comes after the write, since the record is moved away here. Only listed objects reach next,
    // so one that vanished is forgotten and counts as new if it returns.
    next.last_returned.insert_or_assign(std::move(*object_key), std::move(record));
  }
  subscriptions.insert_or_assign(key, std::move(next));
  return result;
}

// A whole number as an integer (the shorter text), any other amount as it is.
json::value amount_value(std::optional<double> amount, const std::string& text) {
  if (!amount) return json::value(text);
  double v = *amount;
  // Below 2^53 a double holds every whole number exactly, so the cast loses nothing: 250.0 becomes
  // 250, while 0.5 stays a double.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9'007'199'254'740'992.0)
    return json::value(static_cast<std::int64_t>(v));
  return json::value(v);
}

// Adds exactly two entries, CPU and then memory, whatever the amounts are: an amount that cannot
// be read goes out as its text, so later entries keep their positions.
void push_usage(json::array& out, const Usage& u) {
  out.push_back(amount_value(usage_millicores(u.cpu), u.cpu));
  out.push_back(amount_value(usage_kib(u.memory), u.memory));
}

// An absent or non-text field becomes an empty string, which keeps the positions in the flat
// arrays.
std::string_view meta_or_empty(const json::object& metadata, std::string_view key) {
  const json::string* v = meta_text(metadata, key);
  return v ? std::string_view(*v) : std::string_view();
}

// The records' written form, whole or as their usage.
auto pod_writer(bool compact) {
  return [compact](const PodMetrics& p) -> json::value {
    return compact ? json::value(write_pod_usage(p)) : json::value(write_pod_metrics(p));
  };
}
auto node_writer(bool compact) {
  return [compact](const NodeMetrics& n) -> json::value {
    return compact ? json::value(write_node_usage(n)) : json::value(write_node_metrics(n));
  };
}

template <class Record, class Write>
json::array written(const std::vector<Record>& records, Write write) {
  json::array out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(write(r));
  return out;
}

MetricsCall read_call(const Invoke& inv, bool with_namespace) {
  MetricsCall call;
  call.context = arg<std::string>(inv, "context");
  // Only the pod command reads a namespace; for nodes ns keeps its default.
  if (with_namespace) call.ns = arg<std::string>(inv, "namespace");
  call.field_selector = arg<std::string>(inv, "fieldSelector");
  call.subscriber_id = arg<std::optional<std::string>>(inv, "subscriberId");
  call.manual_refresh = arg<bool>(inv, "manualRefresh");
  call.compact = arg<std::optional<bool>>(inv, "compact").value_or(false);
  return call;
}

template <class Collect>
asio::awaitable<void> run_metrics_command(Invoke inv, bool with_namespace, Collect collect) {
  MetricsCall call = read_call(inv, with_namespace);
  if (!inv.app->state || !inv.app->metrics) throw CommandFailure(CommandError{0, "state not managed", true});
  auto answer = co_await collect(std::move(call), *inv.app->state, *inv.app->metrics);
  if (!answer) throw CommandFailure(std::move(answer.error()));
  inv.resolver.resolve(std::move(*answer));
}
}  // namespace

asio::awaitable<Expected<std::vector<PodMetrics>, CommandError>> list_pod_metrics(std::string context, std::string ns,
                                                                                  std::string field_selector,
                                                                                  TessarynState& state) {
  kube::ResourcePath where{std::string(kGroup), std::string(kVersion), std::move(ns), "pods", "", ""};
  co_return co_await list_records<PodMetrics>(std::move(context), std::move(where), std::move(field_selector), state,
                                              &read_pod_metrics);
}

asio::awaitable<Expected<std::vector<NodeMetrics>, CommandError>> list_node_metrics(std::string context,
                                                                                    std::string field_selector,
                                                                                    TessarynState& state) {
  // Nodes belong to the whole cluster, so the namespace stays empty.
  kube::ResourcePath where{std::string(kGroup), std::string(kVersion), "", "nodes", "", ""};
  co_return co_await list_records<NodeMetrics>(std::move(context), std::move(where), std::move(field_selector), state,
                                               &read_node_metrics);
}

// Compares amounts, not texts, so 100m and 0.1 cores count as equal. When either text cannot be
// read, any difference between the texts is a change. CPU comes first and settles the matter when
// it moved; memory must differ by 1048576 bytes or more, so 1048575 is no change.
bool usage_changed(const Usage& previous, const Usage& listed) {
  auto a = parse_cpu_quantity(previous.cpu), b = parse_cpu_quantity(listed.cpu);
  bool cpu = a && b ? std::fabs(*a - *b) >= kCpuThreshold : previous.cpu != listed.cpu;
  if (cpu) return true;
  auto m = parse_memory_quantity(previous.memory), n = parse_memory_quantity(listed.memory);
  if (m && n) {
    // The difference of two 64-bit values may leave their range.
    __int128 apart = static_cast<__int128>(*m) - static_cast<__int128>(*n);
    return (apart < 0 ? -apart : apart) >= kMemoryThreshold;
  }
  return previous.memory != listed.memory;
}

// With equal container counts, it is enough to find each listed container by name in the previous
// record; the order does not matter. A renamed container finds no match and counts as a change.
bool pod_changed(const PodMetrics& previous, const PodMetrics& listed) {
  if (previous.containers.size() != listed.containers.size()) return true;
  for (const auto& c : listed.containers) {
    const Container* before = nullptr;
    for (const auto& p : previous.containers)
      if (p.name == c.name) {
        before = &p;
        break;
      }
    if (!before || usage_changed(before->usage, c.usage)) return true;
  }
  return false;
}

// The namespace keeps pods of the same name apart, and the name alone serves when it is missing.
// Without a name there is no key, and answer_subscriber then sends the pod each time.
std::optional<std::string> pod_object_key(const PodMetrics& p) {
  const json::string* name = meta_text(p.metadata, "name");
  if (!name) return std::nullopt;
  if (const json::string* ns = meta_text(p.metadata, "namespace"))
    return fmt::format("{}/{}", std::string_view(*ns), std::string_view(*name));
  return std::string(*name);
}

// The uid stands in for a missing name; a node with neither has no key and is sent each time.
std::optional<std::string> node_object_key(const NodeMetrics& n) {
  if (const json::string* name = meta_text(n.metadata, "name")) return std::string(*name);
  if (const json::string* uid = meta_text(n.metadata, "uid")) return std::string(*uid);
  return std::nullopt;
}

json::array write_pod_usage(const PodMetrics& p) {
  json::array out;
  // Namespace and name come first, then name, CPU and memory for each container: two containers
  // give 2 + 3 * 2 = 8 entries in one flat array.
  out.reserve(2 + 3 * p.containers.size());
  out.emplace_back(meta_or_empty(p.metadata, "namespace"));
  out.emplace_back(meta_or_empty(p.metadata, "name"));
  for (const auto& c : p.containers) {
    out.emplace_back(c.name);
    push_usage(out, c.usage);
  }
  return out;
}

json::array write_node_usage(const NodeMetrics& n) {
  json::array out;
  out.reserve(3);
  out.emplace_back(meta_or_empty(n.metadata, "name"));
  push_usage(out, n.usage);
  return out;
}

json::array answer_pod_subscriber(std::map<PodSubscriberKey, SubscriberMetrics<PodMetrics>>& subscriptions,
                                  const PodSubscriberKey& key, std::vector<PodMetrics> listed, bool manual_refresh,
                                  std::chrono::steady_clock::time_point now, bool compact) {
  return answer_subscriber(subscriptions, key, std::move(listed), manual_refresh, now, pod_object_key, pod_changed,
                           pod_writer(compact));
}

asio::awaitable<Expected<json::array, CommandError>> collect_pod_metrics(MetricsCall call, TessarynState& state,
                                                                        MetricsCache& cache) {
  // The list is fetched before the lock is taken, so a slow API server does not hold up other
  // subscribers. The call's texts are not moved here, because the key below needs them.
  auto listed = co_await list_pod_metrics(call.context, call.ns, call.field_selector, state);
  if (!listed) co_return unexpected(std::move(listed.error()));
  if (!call.subscriber_id) co_return written(*listed, pod_writer(call.compact));
  // The key covers the query as well as the id, so one subscriber watching two namespaces has two
  // separate sets of held records.
  PodSubscriberKey key{std::move(*call.subscriber_id), std::move(call.context), std::move(call.ns),
                       std::move(call.field_selector)};
  auto guard = co_await cache.pods.mutex.lock();
  co_return answer_pod_subscriber(cache.pods.value, key, std::move(*listed), call.manual_refresh, cache.clock(),
                                  call.compact);
}

asio::awaitable<Expected<json::array, CommandError>> collect_node_metrics(MetricsCall call, TessarynState& state,
                                                                         MetricsCache& cache) {
  auto listed = co_await list_node_metrics(call.context, call.field_selector, state);
  if (!listed) co_return unexpected(std::move(listed.error()));
  if (!call.subscriber_id) co_return written(*listed, node_writer(call.compact));
  NodeSubscriberKey key{std::move(*call.subscriber_id), std::move(call.context), std::move(call.field_selector)};
  // Nodes have a map and a lock of their own, so pod and node calls do not wait for each other
  // here.
  auto guard = co_await cache.nodes.mutex.lock();
  co_return answer_subscriber(cache.nodes.value, key, std::move(*listed), call.manual_refresh, cache.clock(),
                              node_object_key, [](const NodeMetrics& p, const NodeMetrics& n) {
                                // A node has a single usage, so no matching by container is
                                // needed.
                                return usage_changed(p.usage, n.usage);
                              },
                              node_writer(call.compact));
}

asio::awaitable<void> cmd_fetch_pod_metrics(Invoke inv) {
  // The lambda is no coroutine itself: it moves the call into the frame of collect_pod_metrics and
  // returns that awaitable, so c need not live on after the lambda returns.
  co_await run_metrics_command(std::move(inv), true, [](MetricsCall c, TessarynState& s, MetricsCache& m) {
    return collect_pod_metrics(std::move(c), s, m);
  });
}

asio::awaitable<void> cmd_fetch_node_metrics(Invoke inv) {
  co_await run_metrics_command(std::move(inv), false, [](MetricsCall c, TessarynState& s, MetricsCache& m) {
    return collect_node_metrics(std::move(c), s, m);
  });
}

}  // namespace tessaryn
