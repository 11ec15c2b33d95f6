/*
 * Maps the UI's own kinds to the kinds a cluster serves, and reshapes the served objects to match.
 * resolve_virtual_kind picks the served kind and its converter from one table;
 * collapse_helm_releases then reduces converted release revisions to one object per release, using
 * release_revision to choose between them.
 */
#include "k8s/virtual_kinds.hpp"

#include <array>
#include <unordered_map>

#include "k8s/helm_release.hpp"

namespace tessaryn {

namespace {
// The rows view string literals, which live as long as the program; resolve_virtual_kind copies
// them into owned strings.
const std::array<VirtualKind, 3> kVirtualKinds{{
    {"tessaryn/v1", "CustomResourceDefinitionSummary", "apiextensions.k8s.io/v1", "CustomResourceDefinition",
     &to_crd_summary},
    {"helm/v1", "Release", "v1", "Secret", &to_helm_release},
    {"helm/v1", "ReleaseRevision", "v1", "Secret", &to_helm_release_revision},
}};

struct KeyHash {
  // An absent part hashes as "\x01", apart from an empty one. A real "\x01" would merely share a
  // hash, as the map still compares whole keys.
  size_t operator()(const ReleaseKey& k) const {
    std::hash<std::string> h;
    return h(k.first.value_or("\x01")) * 31 + h(k.second.value_or("\x01"));
  }
};
}  // namespace

// Both parts must match exactly; any other pair comes back unchanged with a null converter, which
// callers must test before calling.
ServedKind resolve_virtual_kind(std::string_view api_version, std::string_view kind) {
  for (const auto& row : kVirtualKinds)
    if (row.api_version == api_version && row.kind == kind)
      return {std::string(row.served_api_version), std::string(row.served_kind), row.converter};
  return {std::string(api_version), std::string(kind), nullptr};
}

// Works in place on its own copy and checks each level's type, so a malformed object loses nothing
// but is still relabelled; a non-object returns as it came.
json::value to_crd_summary(json::value crd) {
  if (!crd.is_object()) return crd;
  auto& obj = crd.get_object();
  if (auto* spec = obj.if_contains("spec"); spec && spec->is_object()) {
    if (auto* versions = spec->get_object().if_contains("versions"); versions && versions->is_array())
      for (auto& v : versions->get_array())
        if (v.is_object()) v.get_object().erase("schema");
  }
  if (auto* meta = obj.if_contains("metadata"); meta && meta->is_object()) {
    if (auto* ann = meta->get_object().if_contains("annotations"); ann && ann->is_object())
      ann->get_object().erase("kubectl.kubernetes.io/last-applied-configuration");
  }
  obj["apiVersion"] = "tessaryn/v1";
  obj["kind"] = "CustomResourceDefinitionSummary";
  return crd;
}

std::int64_t release_revision(const json::value& object) {
  if (!object.is_object()) return 0;
  const json::value* v = object.get_object().if_contains("version");
  if (!v) return 0;
  if (v->is_int64()) return v->get_int64();
  // An unsigned value above INT64_MAX would not fit the signed result, so it counts as 0.
  if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v->get_uint64());
  return 0;
}

std::vector<json::value> collapse_helm_releases(std::vector<json::value> releases, std::string_view context,
                                                const std::function<json::value(json::value)>& convert) {
  std::unordered_map<ReleaseKey, size_t, KeyHash> index;
  std::vector<json::value> kept;
  for (auto& listed : releases) {
    json::value item = convert ? convert(std::move(listed)) : std::move(listed);
    auto key = release_key(item);
    // kept.size() is read before the push, so a new key stores the slot its object is about to
    // take. Revisions 3, 5, 4 of one release: 3 takes the slot, 5 replaces it, 4 is dropped.
    auto [it, fresh] = index.try_emplace(std::move(key), kept.size());
    if (fresh) kept.push_back(std::move(item));
    else if (release_revision(item) > release_revision(kept[it->second])) kept[it->second] = std::move(item);
  }
  for (auto& obj : kept) {
    if (!obj.is_object()) continue;
    auto uid = helm_release_uid(context, obj);
    // operator[] adds a null when metadata is missing, and the next line turns that into an
    // object.
    auto& meta = obj.get_object()["metadata"];
    if (!meta.is_object()) meta = json::object{};
    meta.get_object()["uid"] = uid;
  }
  return kept;
}

}  // namespace tessaryn
