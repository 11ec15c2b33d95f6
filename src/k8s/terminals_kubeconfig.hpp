#pragma once
// A shell with kubectl access to chosen contexts and nothing else: one
// kubeconfig holding exactly those contexts with their clusters and users,
// written to a private temporary file that the terminal's KUBECONFIG names.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/context.hpp"

namespace tessaryn {

// The merged document (clusters, users, contexts, current-context, kind,
// apiVersion; credentials in clear) for the trimmed, non-empty names, or the
// error text.
std::variant<json::object, std::string> merged_kubeconfig(ConfigLocations& locations,
                                                          const std::vector<std::string>& names);

// Block YAML of a JSON value; every string is double-quoted, so no scalar
// changes its type on the way ("0123", "true" and "~" stay strings).
std::string yaml_text(const json::value& value);

// Writes "tessaryn-cfg-{5 letters and digits}.yaml" into a private temporary
// directory, mode 0600 (host::write_private_file); the file stays. Returns the
// path, or the system's error text.
struct FileError {
  std::string text;
};
Expected<std::string, FileError> write_terminal_kubeconfig(const std::string& text);

// Builds and writes the kubeconfig and opens the terminal on it; the error text on failure.
std::optional<std::string> open_terminal_for_contexts(AppHandle& app, const std::string& window_label,
                                                      const std::vector<std::string>& contexts);

}  // namespace tessaryn
