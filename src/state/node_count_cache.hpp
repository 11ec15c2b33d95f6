#pragma once
// The node count of each context, with the time it was stored.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "base/guarded.hpp"

namespace tessaryn {

struct NodeCount {
  std::chrono::steady_clock::time_point stored;
  std::uint64_t count = 0;
};

struct NodeCountCache {
  Guarded<std::map<std::string, NodeCount>> node_counts;
};

}  // namespace tessaryn
