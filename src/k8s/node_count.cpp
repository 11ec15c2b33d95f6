/*
 * Finds out how many nodes a cluster has and keeps the answer per context for a while. node_count
 * looks in the cache first and goes to the cluster only when the entry is absent or too old.
 * fetch_node_count then tries three sources in turn: the node list, a table of all pods, and the
 * pod list itself read as a stream. The two pod sources count distinct node names, so a node
 * without pods is missing from their result. The first source that yields a number ends the
 * search.
 */
#include "k8s/node_count.hpp"

#include <unordered_set>

#include "base/timings.hpp"
#include "k8s/client.hpp"
#include "k8s/pod_node_scan.hpp"
#include "state/node_count_cache.hpp"

namespace tessaryn {

namespace {
const json::value* member(const json::value& v, std::string_view key) {
  return v.is_object() ? v.get_object().if_contains(key) : nullptr;
}
}  // namespace

std::optional<std::uint32_t> count_table_nodes(const json::value& table) {
  const json::value* cols = member(table, "columnDefinitions");
  const json::value* rows = member(table, "rows");
  if (!cols || !cols->is_array() || !rows || !rows->is_array()) return std::nullopt;
  std::optional<size_t> node;
  for (size_t i = 0; i < cols->get_array().size(); ++i) {
    const json::value* name = member(cols->get_array()[i], "name");
    if (!name || !name->is_string()) return std::nullopt;
    // The first column with this name fixes the index, yet the loop runs on, because a later
    // column without a string name still makes the table unreadable.
    if (!node && name->get_string() == "Node") node = i;
  }
  if (!node) return std::nullopt;
  std::unordered_set<std::string> names;
  for (const auto& row : rows->get_array()) {
    const json::value* cells = member(row, "cells");
    if (!cells || !cells->is_array()) return std::nullopt;
    if (cells->get_array().size() <= *node) continue;
    const auto& cell = cells->get_array()[*node];
    if (!cell.is_string() || cell.get_string().empty() || cell.get_string() == "<none>") continue;
    names.emplace(cell.get_string());
  }
  return static_cast<std::uint32_t>(names.size());
}

namespace {
// The distinct nodes of the pods, read from the list as it arrives (within
// the bound of an answer); nullopt when the list cannot be had or read.
boost::asio::awaitable<std::optional<std::uint32_t>> count_listed_pod_nodes(const kube::ApiClient& client) {
  kube::ApiRequest pods;
  pods.path = "/api/v1/pods";
  auto stream = co_await client.stream(std::move(pods));
  if (!stream) co_return std::nullopt;
  PodNodeScan scan;
  std::size_t read = 0;
  for (;;) {
    auto chunk = co_await stream->read_chunk();
    // A failed read gives up the count, while an empty optional inside a good result marks the end
    // of the body.
    if (!chunk) co_return std::nullopt;
    if (!*chunk) co_return scan.finish();
    read += (*chunk)->size();
    // The size is tested first, so the chunk that passes the limit is never scanned.
    if (read > timings().api_body_limit || !scan.write(**chunk)) co_return std::nullopt;
  }
}
}  // namespace

boost::asio::awaitable<Expected<std::uint32_t, CommandError>> fetch_node_count(std::string context,
                                                                                TessarynState& state) {
  auto handle = co_await get_client(state, context);
  if (!handle) co_return unexpected(handle.error());
  const auto& client = handle->client;

  kube::ApiRequest nodes;
  nodes.path = "/api/v1/nodes";
  nodes.accept = "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1";
  auto node_list = co_await client.request(nodes);
  if (node_list) {
    const json::value* items = member(*node_list, "items");
    if (items && items->is_array()) co_return static_cast<std::uint32_t>(items->get_array().size());
  }
  // Kept because this is the error the caller gets when both pod sources fail too; their own
  // errors are dropped.
  CommandError first = node_list ? CommandError{0, "node list did not decode: missing field `items`", false}
                                 : command_error_from_kube_error(*node_list.error());

  kube::ApiRequest table;
  table.path = "/api/v1/pods";
  table.accept = "application/json;as=Table;g=meta.k8s.io;v=v1;includeObject=None";
  if (auto t = co_await client.request(table))
    if (auto n = count_table_nodes(*t)) co_return *n;

  if (auto n = co_await count_listed_pod_nodes(client)) co_return *n;
  co_return unexpected(first);
}

boost::asio::awaitable<Expected<std::uint32_t, CommandError>> node_count(std::string context, TessarynState& state,
                                                                          NodeCountCache& cache) {
  {
    // The lock lives only in this block, so it is not held across the co_await below.
    auto counts = cache.node_counts.lock("could not lock node counts");
    if (auto it = counts->find(context); it != counts->end()) {
      auto now = std::chrono::steady_clock::now();
      auto age = now > it->second.stored ? now - it->second.stored : std::chrono::steady_clock::duration::zero();
      if (age < timings().node_count_reuse) co_return static_cast<std::uint32_t>(it->second.count);
    }
  }
  auto fetched = co_await fetch_node_count(context, state);
  // A failure is not stored, so the next call asks the cluster again.
  if (!fetched) co_return unexpected(fetched.error());
  (*cache.node_counts.lock("could not lock node counts"))[context] = NodeCount{std::chrono::steady_clock::now(), *fetched};
  co_return *fetched;
}

}  // namespace tessaryn
