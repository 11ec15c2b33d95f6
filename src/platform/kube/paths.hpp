#pragma once
// URL paths of API requests. Group, version and resource names must be DNS-style
// names; object names, namespaces and other segments are percent-encoded; an
// empty segment, "." and ".." are refused (they would change the path).
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/failure.hpp"

namespace tessaryn::kube {

struct ResourcePath {
  std::string group;    // empty: the core group (/api)
  std::string version;
  std::string namespace_;  // empty: cluster-wide or cluster-scoped
  std::string plural;
  std::string name;        // empty: the collection
  std::string subresource;  // "status", "log", "scale" ...; needs a name
};

// "/api/v1/namespaces/ns/pods/name/log". Failures are kind Kube.
Expected<std::string, FailurePtr> resource_path(const ResourcePath& p);

// "/" followed by the segments, each encoded; fails on an empty, "." or ".." segment.
Expected<std::string, FailurePtr> join_segments(std::initializer_list<std::string_view> segments);

// Letters, digits, '-' and '.', not empty, not "." or "..".
bool valid_api_name(std::string_view name);

}  // namespace tessaryn::kube
