/*
 * Keeps an ordered table of resource types and renders it as the JSON discovery documents from
 * which Kubernetes clients learn what a server offers. builtin() fills the table through add(),
 * and the lookups and documents are worked out from types_ at each call, so a type added or
 * removed shows in the next answer. Table order is visible to clients: groups and versions are
 * listed as they first appear, and a group's first version becomes its preferred one. The two
 * subresource helpers feed both the aggregated and the older document form, which keeps the two in
 * agreement.
 */
#include "fakes/apiserver/catalogue.hpp"

#include <algorithm>

namespace tessaryn::fakes {

namespace {
// An empty vector becomes an empty array, not null; callers that want the field left out test for
// emptiness first.
json::array strings(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.emplace_back(s);
  return a;
}

// The kind a subresource answers with.
json::object subresource_kind(const ResourceType& t, const std::string& sub) {
  // Scale has its own group whatever the parent's: deployments/scale is reached under apps/v1 but
  // answers with autoscaling/v1 Scale.
  if (sub == "scale") return {{"group", "autoscaling"}, {"version", "v1"}, {"kind", "Scale"}};
  if (sub == "eviction") return {{"group", "policy"}, {"version", "v1"}, {"kind", "Eviction"}};
  // These answer in core v1. Their built-in parents (pods, nodes, services) are core v1 too, so
  // resource_list() adds no separate group or version to their entries.
  if (sub == "log" || sub == "exec" || sub == "attach" || sub == "portforward" || sub == "proxy")
    return {{"group", ""}, {"version", "v1"}, {"kind", sub == "log" ? "Pod" : "PodProxyOptions"}};
  // The rest, such as status, answer with the parent object itself: deployments/status gives an
  // apps/v1 Deployment.
  return {{"group", t.group}, {"version", t.version}, {"kind", t.kind}};
}

// Chosen by the subresource's name alone; the parent's own verbs play no part. Names not listed,
// such as exec or portforward, fall through to create and get, since such streams can be opened by
// POST or by GET. A subresource with other verbs needs a branch of its own.
std::vector<std::string> subresource_verbs(const std::string& sub) {
  if (sub == "status" || sub == "scale") return {"get", "patch", "update"};
  if (sub == "log") return {"get"};
  if (sub == "eviction" || sub == "binding") return {"create"};
  return {"create", "get"};
}
}  // namespace

// Derived from the kind, not from the plural: "ConfigMap" gives "configmap".
std::string ResourceType::singular() const {
  std::string s = kind;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Catalogue Catalogue::builtin() {
  Catalogue c;
  // The three lists are positional, so a type with a later list but no earlier one passes {} in
  // between, as Job does for its missing short names. The verbs keep the default set of
  // ResourceType.
  auto add = [&c](std::string group, std::string version, std::string kind, std::string plural, bool namespaced,
                  std::vector<std::string> shorts = {}, std::vector<std::string> subs = {},
                  std::vector<std::string> cats = {}) {
    ResourceType t;
    t.group = std::move(group);
    t.version = std::move(version);
    t.kind = std::move(kind);
    t.plural = std::move(plural);
    t.namespaced = namespaced;
    t.short_names = std::move(shorts);
    t.subresources = std::move(subs);
    t.categories = std::move(cats);
    c.add(std::move(t));
  };
  // The "all" category marks the types that "kubectl get all" expands to.
  add("", "v1", "Pod", "pods", true, {"po"}, {"status", "log", "exec", "attach", "portforward", "eviction", "ephemeralcontainers"}, {"all"});
  add("", "v1", "Node", "nodes", false, {"no"}, {"status", "proxy"});
  add("", "v1", "Namespace", "namespaces", false, {"ns"}, {"status"});
  add("", "v1", "Service", "services", true, {"svc"}, {"status", "proxy"}, {"all"});
  add("", "v1", "ConfigMap", "configmaps", true, {"cm"});
  add("", "v1", "Secret", "secrets", true);
  add("", "v1", "Event", "events", true, {"ev"});
  add("", "v1", "ServiceAccount", "serviceaccounts", true, {"sa"});
  add("", "v1", "Endpoints", "endpoints", true, {"ep"});
  add("", "v1", "PersistentVolume", "persistentvolumes", false, {"pv"}, {"status"});
  add("", "v1", "PersistentVolumeClaim", "persistentvolumeclaims", true, {"pvc"}, {"status"});
  add("", "v1", "ReplicationController", "replicationcontrollers", true, {"rc"}, {"status", "scale"}, {"all"});
  add("", "v1", "ResourceQuota", "resourcequotas", true, {"quota"}, {"status"});
  add("", "v1", "LimitRange", "limitranges", true, {"limits"});
  add("apps", "v1", "Deployment", "deployments", true, {"deploy"}, {"status", "scale"}, {"all"});
  add("apps", "v1", "ReplicaSet", "replicasets", true, {"rs"}, {"status", "scale"}, {"all"});
  add("apps", "v1", "StatefulSet", "statefulsets", true, {"sts"}, {"status", "scale"}, {"all"});
  add("apps", "v1", "DaemonSet", "daemonsets", true, {"ds"}, {"status"}, {"all"});
  add("apps", "v1", "ControllerRevision", "controllerrevisions", true);
  add("batch", "v1", "Job", "jobs", true, {}, {"status"}, {"all"});
  add("batch", "v1", "CronJob", "cronjobs", true, {"cj"}, {"status"}, {"all"});
  add("autoscaling", "v2", "HorizontalPodAutoscaler", "horizontalpodautoscalers", true, {"hpa"}, {"status"}, {"all"});
  add("policy", "v1", "PodDisruptionBudget", "poddisruptionbudgets", true, {"pdb"}, {"status"});
  add("networking.k8s.io", "v1", "Ingress", "ingresses", true, {"ing"}, {"status"});
  add("networking.k8s.io", "v1", "NetworkPolicy", "networkpolicies", true, {"netpol"});
  add("networking.k8s.io", "v1", "IngressClass", "ingressclasses", false);
  add("discovery.k8s.io", "v1", "EndpointSlice", "endpointslices", true);
  // Same version, kind and plural as the core Event above; the differing group makes it a second
  // entry rather than a replacement.
  add("events.k8s.io", "v1", "Event", "events", true, {"ev"});
  add("storage.k8s.io", "v1", "StorageClass", "storageclasses", false, {"sc"});
  add("storage.k8s.io", "v1", "VolumeAttachment", "volumeattachments", false, {}, {"status"});
  add("storage.k8s.io", "v1", "CSIDriver", "csidrivers", false);
  add("coordination.k8s.io", "v1", "Lease", "leases", true);
  add("authorization.k8s.io", "v1", "SelfSubjectAccessReview", "selfsubjectaccessreviews", false);
  // back() is the review type only because the call above appended it. Had add() replaced an
  // existing entry, this would change the verbs of some other type. A review is posted and
  // answered in the reply, so it has nothing to get, list or watch.
  c.types_.back().verbs = {"create"};
  add("rbac.authorization.k8s.io", "v1", "Role", "roles", true);
  add("rbac.authorization.k8s.io", "v1", "RoleBinding", "rolebindings", true);
  add("rbac.authorization.k8s.io", "v1", "ClusterRole", "clusterroles", false);
  add("rbac.authorization.k8s.io", "v1", "ClusterRoleBinding", "clusterrolebindings", false);
  // Scheduling priorities and admission policies, all cluster-scoped.
  add("scheduling.k8s.io", "v1", "PriorityClass", "priorityclasses", false, {"pc"});
  add("admissionregistration.k8s.io", "v1", "ValidatingAdmissionPolicy", "validatingadmissionpolicies", false, {},
      {"status"});
  add("admissionregistration.k8s.io", "v1", "ValidatingAdmissionPolicyBinding", "validatingadmissionpolicybindings",
      false);
  add("admissionregistration.k8s.io", "v1", "MutatingAdmissionPolicy", "mutatingadmissionpolicies", false);
  add("admissionregistration.k8s.io", "v1", "MutatingAdmissionPolicyBinding", "mutatingadmissionpolicybindings", false);
  add("apiextensions.k8s.io", "v1", "CustomResourceDefinition", "customresourcedefinitions", false, {"crd", "crds"},
      {"status"});
  return c;
}

// The kind is not part of the identity: a type with the same group, version and plural but another
// kind still replaces the old one.
void Catalogue::add(ResourceType type) {
  for (auto& t : types_) {
    if (t.group == type.group && t.version == type.version && t.plural == type.plural) {
      // Assigning in place keeps the entry's position, so the group order and the preferred
      // version do not change.
      t = std::move(type);
      return;
    }
  }
  // May reallocate the vector, so pointers got earlier from by_plural() or by_kind() must not be
  // used after an add().
  types_.push_back(std::move(type));
}

// An unknown group changes nothing, and "" takes out the core types. Entries behind a removed one
// move up, so pointers from earlier lookups no longer hold.
void Catalogue::remove_group(const std::string& group) {
  std::erase_if(types_, [&](const ResourceType& t) { return t.group == group; });
}

// Compares exactly, case included, with "" for the core group. The result is null when nothing
// matches; otherwise it points into types_ and holds until the table next changes.
const ResourceType* Catalogue::by_plural(const std::string& group, const std::string& version,
                                         const std::string& plural) const {
  for (const auto& t : types_)
    if (t.group == group && t.version == version && t.plural == plural) return &t;
  return nullptr;
}

// Takes the joined form found in an object's apiVersion, "v1" or "apps/v1". If two plurals share a
// kind, the one added first is returned.
const ResourceType* Catalogue::by_kind(const std::string& api_version, const std::string& kind) const {
  for (const auto& t : types_)
    if (t.api_version() == api_version && t.kind == kind) return &t;
  return nullptr;
}

// The search through out removes repeats: the five built-in apps types give one "apps". The core
// group is left out because it is served under /api, not /apis.
std::vector<std::string> Catalogue::groups() const {
  std::vector<std::string> out;
  for (const auto& t : types_)
    if (!t.group.empty() && std::find(out.begin(), out.end(), t.group) == out.end()) out.push_back(t.group);
  return out;
}

// An unknown group gives an empty list, which api_group() takes as the sign that the group does
// not exist.
std::vector<std::string> Catalogue::versions(const std::string& group) const {
  std::vector<std::string> out;
  for (const auto& t : types_)
    if (t.group == group && std::find(out.begin(), out.end(), t.version) == out.end()) out.push_back(t.version);
  return out;
}

json::object Catalogue::aggregated(bool core, const std::string& discovery_version) const {
  json::array items;
  // For the core group the list holds just the empty name, so one loop serves both cases. It still
  // yields one item when no core types are left, with an empty versions array.
  std::vector<std::string> names = core ? std::vector<std::string>{""} : groups();
  for (const auto& g : names) {
    json::array versions_json;
    for (const auto& v : versions(g)) {
      json::array resources;
      for (const auto& t : types_) {
        if (t.group != g || t.version != v) continue;
        json::object r{{"resource", t.plural},
                       {"responseKind", {{"group", t.group}, {"version", t.version}, {"kind", t.kind}}},
                       {"scope", t.namespaced ? "Namespaced" : "Cluster"},
                       {"singularResource", t.singular()},
                       {"verbs", strings(t.verbs)}};
        // Optional lists are left out when empty instead of being sent as empty arrays.
        if (!t.short_names.empty()) r["shortNames"] = strings(t.short_names);
        if (!t.categories.empty()) r["categories"] = strings(t.categories);
        // Here subresources are nested inside their parent under the bare name, "log";
        // resource_list() puts them beside it as "pods/log".
        if (!t.subresources.empty()) {
          json::array subs;
          for (const auto& s : t.subresources)
            subs.push_back(json::object{
                {"subresource", s}, {"responseKind", subresource_kind(t, s)}, {"verbs", strings(subresource_verbs(s))}});
          r["subresources"] = std::move(subs);
        }
        resources.push_back(std::move(r));
      }
      versions_json.push_back(json::object{{"version", v}, {"resources", std::move(resources)}, {"freshness", "Current"}});
    }
    json::object meta{{"creationTimestamp", nullptr}};
    // The core group's item carries no name, as its name is the empty string.
    if (!g.empty()) meta["name"] = g;
    items.push_back(json::object{{"metadata", std::move(meta)}, {"versions", std::move(versions_json)}});
  }
  // The version asked for changes just the apiVersion string; the items have the same shape for v2
  // and v2beta1.
  return {{"kind", "APIGroupDiscoveryList"},
          {"apiVersion", "apidiscovery.k8s.io/" + discovery_version},
          {"metadata", json::object{}},
          {"items", std::move(items)}};
}

json::object Catalogue::api_versions(const std::string& server_address) const {
  return {{"kind", "APIVersions"},
          {"versions", strings(versions(""))},
          {"serverAddressByClientCIDRs", json::array{json::object{{"clientCIDR", "0.0.0.0/0"},
                                                                  {"serverAddress", server_address}}}}};
}

std::optional<json::object> Catalogue::api_group(const std::string& group) const {
  auto vs = versions(group);
  // The core group has no APIGroup document, since api_versions() describes it. Past this check vs
  // has at least one entry, which front() below relies on.
  if (group.empty() || vs.empty()) return std::nullopt;
  json::array list;
  for (const auto& v : vs) list.push_back(json::object{{"groupVersion", group + "/" + v}, {"version", v}});
  // Copied before list is moved into the result; reading it afterwards would find an emptied
  // array.
  json::value preferred = list.front();
  return json::object{{"kind", "APIGroup"},
                      {"apiVersion", "v1"},
                      {"name", group},
                      {"versions", std::move(list)},
                      {"preferredVersion", std::move(preferred)}};
}

json::object Catalogue::api_group_list() const {
  json::array groups_json;
  for (const auto& g : groups()) {
    // The dereference relies on groups() returning just non-empty names that have a type in the
    // table, for which api_group() has a value.
    auto group = *api_group(g);
    // Inside an APIGroupList the kind and apiVersion stand once at the top, so each entry drops
    // its own.
    group.erase("kind");
    group.erase("apiVersion");
    groups_json.push_back(std::move(group));
  }
  return {{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", std::move(groups_json)}};
}

// Builds one flat list in which each type is followed by its subresources, so pods comes first,
// then pods/status, pods/log and so on.
std::optional<json::object> Catalogue::resource_list(const std::string& group, const std::string& version) const {
  json::array resources;
  for (const auto& t : types_) {
    if (t.group != group || t.version != version) continue;
    json::object r{{"name", t.plural},     {"singularName", t.singular()}, {"namespaced", t.namespaced},
                   {"kind", t.kind},       {"verbs", strings(t.verbs)}};
    if (!t.short_names.empty()) r["shortNames"] = strings(t.short_names);
    if (!t.categories.empty()) r["categories"] = strings(t.categories);
    resources.push_back(std::move(r));
    for (const auto& s : t.subresources) {
      auto kind = subresource_kind(t, s);
      json::object entry{{"name", t.plural + "/" + s},
                         {"singularName", ""},
                         {"namespaced", t.namespaced},
                         {"kind", kind["kind"]},
                         {"verbs", strings(subresource_verbs(s))}};
      // A subresource of another group names it, as pods/eviction (policy/v1) does;
      // kubectl drain evicts only where it finds that.
      if (kind["group"] != json::value(t.group) || kind["version"] != json::value(t.version)) {
        // For example deployments/scale gets autoscaling and v1 here, while pods/log, being core
        // v1 like its parent, gets neither field.
        entry["group"] = kind["group"];
        entry["version"] = kind["version"];
      }
      resources.push_back(std::move(entry));
    }
  }
  // A group and version without types gives no document instead of an empty list, so the caller
  // can tell that it is not served.
  if (resources.empty()) return std::nullopt;
  std::string gv = group.empty() ? version : group + "/" + version;
  return json::object{
      {"kind", "APIResourceList"}, {"apiVersion", "v1"}, {"groupVersion", gv}, {"resources", std::move(resources)}};
}

}  // namespace tessaryn::fakes
