#pragma once
// Opening a terminal for a prepared command line: an external terminal
// application, or an in-application session requested from the calling window.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

// "Local" without a context, else {"Cluster": {"context": CONTEXT}}.
json::value session_kind_value(const std::optional<std::string>& context);

// Nothing on success, else the error text the caller rejects with.
std::optional<std::string> open_in_terminal(AppHandle& app, const std::string& window_label,
                                            const std::string& command, const std::string& kubeconfig,
                                            const std::optional<std::string>& context,
                                            const std::optional<std::string>& name);

}  // namespace tessaryn
