#pragma once
// Contexts of the loaded kubeconfig locations: the context list with each
// context's "tessaryn" extension (icon, order, tags), the resolution of a
// context name to the location and document that define it, and the KUBECONFIG
// value that gives a child process the same context, cluster and user.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/config_location.hpp"
#include "platform/kube/kubeconfig.hpp"

namespace tessaryn {

using ConfigLocations = Guarded<std::vector<ConfigLocation>>;

struct ResolvedContext {
  std::vector<std::filesystem::path> files;  // all files of the defining location
  kube::Kubeconfig document;                 // a copy of the defining document
};

// The first loaded location whose documents define the context. Never loads
// the locations: before the first context list, and after a reset, it finds nothing.
std::optional<ResolvedContext> resolve_context(ConfigLocations& locations, std::string_view name);

// The KUBECONFIG value for a child process working on the context: the file
// that defines it, then the first files that supply its cluster and its user.
std::optional<std::string> kubeconfig_env_for_context(ConfigLocations& locations, std::string_view name);

// The files that still read, each with its document, in order.
std::vector<std::pair<std::filesystem::path, kube::Kubeconfig>> read_location_documents(
    const std::vector<std::filesystem::path>& files);

inline constexpr std::int64_t kDefaultContextOrder = 999999999;

struct ContextExtension {
  std::string icon_url;
  std::int64_t order = kDefaultContextOrder;
  std::vector<std::string> tags;
};

struct ContextEntry {
  std::string name;
  std::string user;
  std::optional<std::string> namespace_;
  std::optional<std::string> exec_command;
  std::string cluster;
  std::string api_url;
  ContextExtension extension;
};

json::value context_entry_json(const ContextEntry& entry);

// The locations to list: environment-variable locations always; a File
// location unless it lies inside a listed directory or its path was seen
// before; a Dir location unless its path was seen before.
std::vector<const ConfigLocation*> visible_locations(const std::vector<ConfigLocation>& locations);

// The directory that relative icon paths count from, and the home directory for '~'.
struct IconBase {
  std::optional<std::filesystem::path> dir;
  std::optional<std::filesystem::path> home;
};

ContextEntry context_entry(const kube::NamedContext& context, const kube::Kubeconfig& document, const IconBase& base);
std::vector<ContextEntry> document_contexts(const kube::Kubeconfig& document, const IconBase& base);
std::vector<ContextEntry> location_contexts(const std::vector<const ConfigLocation*>& visible,
                                            const std::optional<std::filesystem::path>& home);

// The icon of an "icon-url" value: web addresses unchanged, files as data URLs,
// the text unchanged (with a warning) when the file cannot be used.
std::string icon_url(const std::string& value, const IconBase& base);

// Loads the locations into the state when they are empty, then lists every
// context of the visible locations; holds the lock throughout.
std::vector<ContextEntry> list_contexts(ConfigLocations& locations,
                                        const std::function<std::vector<ConfigLocation>()>& load,
                                        const std::optional<std::filesystem::path>& home);

boost::asio::awaitable<void> cmd_list_contexts(Invoke inv);

}  // namespace tessaryn
