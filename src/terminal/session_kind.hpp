#pragma once
// What a terminal session was opened for: a local shell, or a shell for one
// Kubernetes context. It labels the session and changes nothing in how it runs.
#include <optional>
#include <string>

#include "base/json.hpp"

namespace tessaryn::terminal {

struct SessionKind {
  std::optional<std::string> cluster_context;  // none: Local
  bool operator==(const SessionKind&) const = default;
};

// "Local", or {"Cluster":{"context":"..."}}; throws std::invalid_argument
// with the reason for anything else.
SessionKind parse_session_kind(const json::value& v);
json::value session_kind_json(const SessionKind& kind);

}  // namespace tessaryn::terminal
