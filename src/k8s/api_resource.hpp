#pragma once
// What an apiVersion and kind stand for on a cluster: group, version, plural
// and scope, from the built-in table, the context's aggregated discovery or
// the resource list of one group version.
#include <boost/asio/awaitable.hpp>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/async_mutex.hpp"
#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

struct TessarynState;

enum class ResourceScope { Namespaced, Cluster };

struct ResolvedResource {
  std::string group;
  std::string version;
  std::string api_version;
  std::string kind;
  std::string plural;
  std::optional<ResourceScope> scope;
  bool operator==(const ResolvedResource&) const = default;
};

struct GroupVersion {
  std::string group;
  std::string version;
};
GroupVersion split_api_version(std::string_view api_version);

std::string plural_for_kind(std::string_view kind);
std::optional<ResolvedResource> builtin_resource(std::string_view api_version, std::string_view kind);

// Key apiVersion + kind -> resource, from the APIGroupDiscoveryList documents of /apis and /api.
using Catalogue = std::map<std::string, ResolvedResource>;
void add_discovery_document(const json::value& group_discovery_list, Catalogue& catalogue);
// The first entry of an APIResourceList with this kind that is not a subresource.
std::optional<ResolvedResource> pick_from_resource_list(const json::value& resource_list, std::string_view group,
                                                        std::string_view version, std::string_view kind);

// The per-context discovery cell kept in discovery_cache.
struct DiscoveryCatalogue {
  AsyncMutex fill;                 // one filler at a time
  std::atomic<bool> ready{false};  // set once catalogue is filled; it never changes afterwards
  Catalogue catalogue;
};

// What resolution needs of an API client: an authenticated GET answering JSON.
class DiscoveryClient {
 public:
  virtual ~DiscoveryClient() = default;
  virtual boost::asio::awaitable<Expected<json::value, FailurePtr>> get_json(std::string path,
                                                                             std::string accept) = 0;
};

inline constexpr std::string_view kAggregatedDiscoveryAccept =
    "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList,"
    "application/json;g=apidiscovery.k8s.io;v=v2beta1;as=APIGroupDiscoveryList,application/json";

boost::asio::awaitable<Expected<ResolvedResource, CommandError>> resolve_api_resource(
    TessarynState& state, DiscoveryClient& client, const std::string& context, const std::string& api_version,
    const std::string& kind);

// "'{}' ({}) was not found on this cluster. ..." with the kind and the apiVersion.
std::string not_found_on_cluster(std::string_view kind, std::string_view api_version);

// Group and version names as they may appear in a URL path (DNS-style characters only).
bool valid_path_name(std::string_view name);

}  // namespace tessaryn
