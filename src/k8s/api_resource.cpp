/*
 * Resolves an apiVersion and kind to the resource a cluster serves, trying the cheapest source
 * first. The built-in table answers without a request; next comes a catalogue per context, filled
 * by one discovery run over /apis and /api; last, the resource list of the single group version is
 * fetched. resolve_api_resource drives these steps, and the other functions parse documents or
 * derive names for it. Callers of one context share a catalogue cell, which is filled under its
 * own lock and read without it once marked ready.
 */
#include "k8s/api_resource.hpp"

#include <fmt/format.h>

#include <array>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace {

// These groups are accepted with any version and kind. The empty string is the core group, whose
// apiVersion is a bare version such as "v1".
constexpr std::array<std::string_view, 22> kBuiltinGroups{
    "", "apps", "batch", "policy", "extensions", "autoscaling", "node.k8s.io", "events.k8s.io",
    "storage.k8s.io", "resource.k8s.io", "discovery.k8s.io", "networking.k8s.io", "scheduling.k8s.io",
    "certificates.k8s.io", "coordination.k8s.io", "apiextensions.k8s.io", "authorization.k8s.io",
    "authentication.k8s.io", "apiregistration.k8s.io", "rbac.authorization.k8s.io",
    "admissionregistration.k8s.io", "flowcontrol.apiserver.k8s.io"};

// Unlike the groups above, an entry here matches only when group, version and kind all agree;
// another kind of the same group goes on to discovery.
struct Pinned {
  std::string_view group, version, kind;
};
constexpr std::array<Pinned, 7> kPinnedKinds{{
    {"argoproj.io", "v1alpha1", "Application"},
    {"argoproj.io", "v1alpha1", "Rollout"},
    {"karpenter.sh", "v1", "NodePool"},
    {"karpenter.sh", "v1", "NodeClaim"},
    {"cert-manager.io", "v1", "Certificate"},
    {"helm.toolkit.fluxcd.io", "v2", "HelmRelease"},
    {"kustomize.toolkit.fluxcd.io", "v1", "Kustomization"},
}};

// The empty group takes no slash: "" and "v1" give "v1", "apps" and "v1" give "apps/v1".
std::string join_api_version(std::string_view group, std::string_view version) {
  return group.empty() ? std::string(version) : fmt::format("{}/{}", group, version);
}

// Accepts null and non-objects and answers null, so lookups can be nested without a check at each
// level; text then turns a missing end into an empty string.
const json::value* member(const json::value* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  return v->get_object().if_contains(key);
}
std::string text(const json::value* v) { return v && v->is_string() ? std::string(v->get_string()) : std::string(); }
}  // namespace

// Splits at the first slash. "v1" gives an empty group; "a/b/c" gives the version "b/c", which
// valid_path_name later refuses because of its slash.
GroupVersion split_api_version(std::string_view api_version) {
  auto t = trim_ascii(api_version);
  auto slash = t.find('/');
  if (slash == std::string_view::npos) return {"", std::string(t)};
  return {std::string(trim_ascii(t.substr(0, slash))), std::string(trim_ascii(t.substr(slash + 1)))};
}

// Derives the plural by English spelling rules on the lower-cased kind: Ingress gives "ingresses",
// NetworkPolicy "networkpolicies", Gateway "gateways".
std::string plural_for_kind(std::string_view kind) {
  std::string k(kind);
  for (auto& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // These are plural already; the rule for a final "s" would make "endpointses".
  if (k == "endpoints" || k == "endpointslices") return k;
  if (k == "podmetrics") return "pods";
  if (k == "nodemetrics") return "nodes";
  if (k.ends_with('s') || k.ends_with('x') || k.ends_with('z') || k.ends_with("ch") || k.ends_with("sh"))
    return k + "es";
  if (k.ends_with('y')) {
    // A vowel before the "y" keeps it and adds "s"; after another letter it turns into "ies".
    if (k.size() >= 2 && std::string_view("aeiou").find(k[k.size() - 2]) != std::string_view::npos) return k + "s";
    if (k.size() >= 2) return k.substr(0, k.size() - 1) + "ies";
    return k + "s";
  }
  return k + "s";
}

// Needs no request, so the kind is taken as given within a built-in group, the plural comes from
// the spelling rules and the scope stays unset.
std::optional<ResolvedResource> builtin_resource(std::string_view api_version, std::string_view kind) {
  auto gv = split_api_version(api_version);
  if (gv.version.empty()) return std::nullopt;
  bool known = false;
  for (auto g : kBuiltinGroups) known = known || g == gv.group;
  for (const auto& p : kPinnedKinds) known = known || (p.group == gv.group && p.version == gv.version && p.kind == kind);
  if (!known) return std::nullopt;
  return ResolvedResource{gv.group, gv.version, join_api_version(gv.group, gv.version), std::string(kind),
                          plural_for_kind(kind), std::nullopt};
}

// Walks groups, versions and resources, adding to what the catalogue already holds. A level
// without the expected array is skipped, so one odd group does not lose the others.
void add_discovery_document(const json::value& doc, Catalogue& catalogue) {
  const json::value* items = member(&doc, "items");
  if (!items || !items->is_array()) return;
  for (const auto& group : items->get_array()) {
    std::string group_name = text(member(member(&group, "metadata"), "name"));
    const json::value* versions = member(&group, "versions");
    if (!versions || !versions->is_array()) continue;
    for (const auto& v : versions->get_array()) {
      std::string version = text(member(&v, "version"));
      const json::value* resources = member(&v, "resources");
      if (!resources || !resources->is_array()) continue;
      for (const auto& r : resources->get_array()) {
        ResolvedResource res;
        res.group = group_name;
        res.version = version;
        res.api_version = join_api_version(group_name, version);
        res.kind = text(member(member(&r, "responseKind"), "kind"));
        res.plural = text(member(&r, "resource"));
        // Anything but "Cluster", a missing scope included, counts as namespaced.
        res.scope = text(member(&r, "scope")) == "Cluster" ? ResourceScope::Cluster : ResourceScope::Namespaced;
        // The key has no separator, as in "apps/v1Deployment", and the lookup in
        // resolve_api_resource must join it the same way. A later entry with the same key replaces
        // the earlier one.
        catalogue[res.api_version + res.kind] = std::move(res);
      }
    }
  }
}

std::optional<ResolvedResource> pick_from_resource_list(const json::value& list, std::string_view group,
                                                        std::string_view version, std::string_view kind) {
  const json::value* resources = member(&list, "resources");
  if (!resources || !resources->is_array()) return std::nullopt;
  for (const auto& r : resources->get_array()) {
    std::string name = text(member(&r, "name"));
    // A slash marks a subresource. "deployments/status" carries the kind Deployment too, so
    // without this test it could be taken for the resource itself.
    if (text(member(&r, "kind")) != kind || name.find('/') != std::string::npos) continue;
    const json::value* ns = member(&r, "namespaced");
    // A missing or non-boolean flag counts as cluster-wide.
    bool namespaced = ns && ns->is_bool() && ns->get_bool();
    return ResolvedResource{std::string(group), std::string(version), join_api_version(group, version),
                            std::string(kind), name, namespaced ? ResourceScope::Namespaced : ResourceScope::Cluster};
  }
  return std::nullopt;
}

std::string not_found_on_cluster(std::string_view kind, std::string_view api_version) {
  return fmt::format(
      "'{}' ({}) was not found on this cluster. This usually means the apiVersion isn't installed, or the "
      "apiVersion/kind is misspelled.",
      kind, api_version);
}

// An empty name passes, so callers that need one must test for it. "." and ".." consist of allowed
// characters but would change the meaning of a URL path.
bool valid_path_name(std::string_view name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return name != "." && name != "..";
}

namespace {
// Either both documents are read or the result is an error: a partial catalogue is never handed
// on.
boost::asio::awaitable<Expected<Catalogue, FailurePtr>> run_aggregated_discovery(DiscoveryClient& client) {
  Catalogue catalogue;
  for (const char* path : {"/apis", "/api"}) {
    auto doc = co_await client.get_json(path, std::string(kAggregatedDiscoveryAccept));
    if (!doc) co_return unexpected(doc.error());
    add_discovery_document(*doc, catalogue);
  }
  co_return catalogue;
}
}  // namespace

boost::asio::awaitable<Expected<ResolvedResource, CommandError>> resolve_api_resource(
    TessarynState& state, DiscoveryClient& client, const std::string& context, const std::string& api_version,
    const std::string& kind) {
  if (auto table = builtin_resource(api_version, kind)) co_return *table;

  std::shared_ptr<DiscoveryCatalogue> cell;
  {
    // The cache-wide lock covers only finding or creating the cell, so a slow cluster does not
    // hold up other contexts. The shared pointer keeps the cell alive after the lock is released.
    auto g = co_await state.discovery_cache.mutex.lock();
    auto& slot = state.discovery_cache.value[context];
    if (!slot) slot = std::make_shared<DiscoveryCatalogue>();
    cell = slot;
  }
  // The acquire pairs with the release stores below: whoever sees ready also sees the finished
  // catalogue and may read it without the lock.
  if (!cell->ready.load(std::memory_order_acquire)) {
    auto filling = co_await cell->fill.lock();
    // Checked again because another caller may have filled the cell while this one waited for the
    // lock.
    if (!cell->ready.load(std::memory_order_acquire)) {
      auto result = co_await run_aggregated_discovery(client);
      if (result) {
        logging::info(log_target::kClient, "Aggregated discovery for '{}' found {} resources", context, result->size());
        cell->catalogue = std::move(*result);
        cell->ready.store(true, std::memory_order_release);
      } else {
        auto err = command_error_from_kube_error(*result.error());
        // Leaves ready unset, so the next call runs discovery again once the credential plugin
        // works.
        if (err.code == kCodeCredentialPlugin) co_return unexpected(err);
        logging::warn(log_target::kClient, "Aggregated discovery failed for '{}', will fall back to pinned_kind: {}", context,
                      error_chain_message(*result.error()));
        // Any other failure marks the empty catalogue as ready: later calls for this context skip
        // discovery and go straight to the single list below.
        cell->ready.store(true, std::memory_order_release);
      }
    }
  }
  if (auto it = cell->catalogue.find(api_version + kind); it != cell->catalogue.end()) co_return it->second;

  auto gv = split_api_version(api_version);
  // Both names become part of the request path, so they are checked before it is built.
  if (!valid_path_name(gv.group) || gv.version.empty() || !valid_path_name(gv.version))
    co_return unexpected(CommandError{404, not_found_on_cluster(kind, api_version), false});
  std::string path = gv.group.empty() ? "/api/" + gv.version : "/apis/" + gv.group + "/" + gv.version;
  auto list = co_await client.get_json(path, "application/json");
  if (list) {
    if (auto found = pick_from_resource_list(*list, gv.group, gv.version, kind)) co_return *found;
  } else {
    // Only a credential plugin failure reaches the caller as itself; every other one ends in the
    // not-found answer below.
    auto err = command_error_from_kube_error(*list.error());
    if (err.code == kCodeCredentialPlugin) co_return unexpected(err);
  }
  co_return unexpected(CommandError{404, not_found_on_cluster(kind, api_version), false});
}

}  // namespace tessaryn
