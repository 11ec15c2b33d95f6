/*
 * Builds one kubeconfig from the chosen contexts, turns it into YAML and opens a terminal on the
 * written file. Control runs in one direction: names are trimmed, merged_kubeconfig looks each one
 * up and gathers its entries, yaml_text renders the result, write_terminal_kubeconfig stores it,
 * and the path goes to open_in_terminal. A failure in the merge or the write returns its text at
 * once, so an unknown context leaves no file behind.
 */
#include "k8s/terminals_kubeconfig.hpp"

#include <fmt/format.h>

#include <cstring>
#include <set>

#include "base/text.hpp"
#include "k8s/helm_values_file.hpp"
#include "k8s/shell.hpp"
#include "platform/host/temp_files.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace {
void yaml_scalar(const json::value& v, std::string& out) {
  if (v.is_string()) out += write_json(v);  // a JSON string is a valid double-quoted YAML scalar
  else if (v.is_null()) out += "null";
  else out += write_json(v);
}

// Declared ahead because the two functions call each other, one level of nesting per round.
void yaml_node(const json::value& v, int indent, std::string& out);

// A value after "key:" or "-": scalars and empty collections on the same line.
void yaml_after_marker(const json::value& v, int indent, std::string& out) {
  // The indent passed in is already that of the children. {"a":[{"b":1}]} gives "a": at column 0,
  // a lone - at column 2 and "b": 1 at column 4.
  if (v.is_object() && !v.get_object().empty()) {
    out += '\n';
    yaml_node(v, indent, out);
  } else if (v.is_array() && !v.get_array().empty()) {
    out += '\n';
    yaml_node(v, indent, out);
  } else if (v.is_object()) {
    // Empty collections need the explicit form, since a bare "key:" would read back as null.
    out += " {}\n";
  } else if (v.is_array()) {
    out += " []\n";
  } else {
    out += ' ';
    yaml_scalar(v, out);
    out += '\n';
  }
}

void yaml_node(const json::value& v, int indent, std::string& out) {
  std::string pad(static_cast<std::size_t>(indent), ' ');
  if (v.is_object()) {
    for (const auto& member : v.get_object()) {
      out += pad;
      // Keys take the same quoting as string values, so a key such as "true" or "1" stays a string
      // too.
      yaml_scalar(json::string(member.key()), out);
      out += ':';
      yaml_after_marker(member.value(), indent + 2, out);
    }
  } else if (v.is_array()) {
    for (const auto& item : v.get_array()) {
      out += pad + "-";
      yaml_after_marker(item, indent + 2, out);
    }
  } else {
    out += pad;
    yaml_scalar(v, out);
    out += '\n';
  }
}
}  // namespace

std::string yaml_text(const json::value& value) {
  std::string out;
  yaml_node(value, 0, out);
  return out;
}

// Names must not be empty, because current-context is taken from the first one. A name given twice
// adds its context once, and a cluster or user shared by several contexts is also copied once.
std::variant<json::object, std::string> merged_kubeconfig(ConfigLocations& locations,
                                                          const std::vector<std::string>& names) {
  kube::Kubeconfig merged;
  std::set<std::string> clusters, users, contexts;
  for (const auto& name : names) {
    auto resolved = resolve_context(locations, name);
    // entry points into resolved->document, so it is valid only within this pass; push_back copies
    // what has to outlive it.
    const kube::NamedContext* entry = resolved ? kube::find_context(resolved->document, name) : nullptr;
    if (!entry) return fmt::format("Kubernetes context '{}' was not found in loaded kubeconfig locations.", name);
    const auto& doc = resolved->document;
    if (!merged.kind) merged.kind = doc.kind;
    if (!merged.api_version) merged.api_version = doc.api_version;
    if (contexts.insert(name).second) merged.contexts.push_back(*entry);
    // A context entry without a body yields empty names here and still goes into the merged list.
    std::string cluster = entry->context ? entry->context->cluster : std::string();
    std::string user = entry->context ? entry->context->user.value_or("") : std::string();
    for (const auto& c : doc.clusters)
      if (c.name == cluster && clusters.insert(c.name).second) merged.clusters.push_back(c);
    for (const auto& u : doc.users)
      if (u.name == user && users.insert(u.name).second) merged.users.push_back(u);
  }
  // Credentials must be kept in clear, or kubectl could not authenticate with the written file.
  auto full = kube::kubeconfig_to_json(merged, kube::Secrets::Clear);
  auto& o = full.as_object();
  json::object out;
  // at() throws on a missing key, so this relies on the conversion writing all three lists, even
  // an empty one.
  for (const char* key : {"clusters", "users", "contexts"}) out[key] = o.at(key);
  out["current-context"] = names.front();
  if (merged.kind) out["kind"] = *merged.kind;
  if (merged.api_version) out["apiVersion"] = *merged.api_version;
  return out;
}

Expected<std::string, FileError> write_terminal_kubeconfig(const std::string& text) {
  auto file = host::write_private_file("tessaryn-cfg-", "tessaryn-cfg-" + random_alphanumeric(5) + ".yaml", 0600, text);
  if (file) return std::move(file->path);
  const auto& f = file.error();
  using Step = host::PrivateFileFailure::Step;
  // When the directory itself could not be made, the message names the temporary root; later steps
  // name the path that failed.
  std::string what = f.step == Step::Directory ? "failed to create a directory in " + host::temp_root()
                     : f.step == Step::Create  ? "failed to create " + f.path
                                               : "failed to write " + f.path;
  return unexpected(FileError{what + ": " + std::strerror(f.error)});
}

std::optional<std::string> open_terminal_for_contexts(AppHandle& app, const std::string& window_label,
                                                      const std::vector<std::string>& contexts) {
  std::vector<std::string> names;
  // Blank names are dropped before the check below, so a list of only spaces is refused like an
  // empty one.
  for (const auto& c : contexts)
    if (auto t = trim_unicode(c); !t.empty()) names.emplace_back(t);
  if (names.empty()) return std::string("At least one Kubernetes context must be provided.");
  auto merged = merged_kubeconfig(app.state->config_locations, names);
  if (auto* err = std::get_if<std::string>(&merged)) return *err;
  auto path = write_terminal_kubeconfig(yaml_text(std::get<json::object>(merged)));
  if (!path) return path.error().text;
  // Set only when one name remains after trimming; with several, both trailing arguments stay
  // empty.
  std::optional<std::string> single;
  if (names.size() == 1) single = names.front();
  return open_in_terminal(app, window_label, "", utf8_lossy(*path), single, single);
}

}  // namespace tessaryn
