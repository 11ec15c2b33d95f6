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

boost::asio::awaitable<Expected<std::uint32_t, CommandError>> fetch_node_count(std::string context,
                                                                                TessarynState& state);
boost::asio::awaitable<Expected<std::uint32_t, CommandError>> node_count(std::string context, TessarynState& state,
                                                                          NodeCountCache& cache);

}  // namespace tessaryn
