#pragma once
// How many nodes the cluster of a context has, reused for eight hours.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

struct TessarynState;
struct NodeCountCache;

// Distinct node names of a pod table's "Node" column; nullopt when the table
// does not decode or has no such column.
std::optional<std::uint32_t> count_table_nodes(const json::value& table);
// Distinct non-empty spec.nodeName of a pod list; nullopt when it does not decode.
std::optional<std::uint32_t> count_pod_list_nodes(const json::value& list);

boost::asio::awaitable<Expected<std::uint32_t, CommandError>> fetch_node_count(std::string context,
                                                                                TessarynState& state);
boost::asio::awaitable<Expected<std::uint32_t, CommandError>> node_count(std::string context, TessarynState& state,
                                                                          NodeCountCache& cache);

}  // namespace tessaryn
