/*
 * Reads custom resource definitions without ever insisting on their shape: lookups hand a null
 * pointer along, and a missing or wrongly typed part ends in a fallback value instead of an
 * exception. crd_groups passes the definitions one by one to add_crd, which files what crd_entry
 * builds under the definition's group.
 */
#include "k8s/crd.hpp"

#include <string>

namespace tessaryn {

namespace {
// Takes null as input, so calls can be nested and a gap at any depth gives null. The result points
// into the document and lives no longer than it.
const json::value* member(const json::value* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  return v->get_object().if_contains(key);
}

json::value text_or(const json::value* v, json::value fallback) {
  return v && v->is_string() ? *v : fallback;
}

// The storage version wins wherever it stands: of v1beta1 (storage false) and v1 (storage true),
// v1 is chosen. Without a true flag the first listed version is used; without versions the entry
// gets empty texts and no columns.
const json::value* chosen_version(const json::value& def) {
  const json::value* versions = member(member(&def, "spec"), "versions");
  if (!versions || !versions->is_array() || versions->get_array().empty()) return nullptr;
  for (const auto& v : versions->get_array()) {
    const json::value* storage = member(&v, "storage");
    if (storage && storage->is_bool() && storage->get_bool()) return &v;
  }
  return &versions->get_array().front();
}
}  // namespace

json::value crd_entry(const json::value& def) {
  const json::value* spec = member(&def, "spec");
  const json::value* version = chosen_version(def);
  json::object e;
  e["version"] = text_or(member(version, "name"), "");
  e["kind"] = text_or(member(member(spec, "names"), "kind"), "");
  e["scope"] = text_or(member(spec, "scope"), "");
  e["name"] = text_or(member(member(&def, "metadata"), "name"), "");
  json::array columns;
  if (const json::value* cols = member(version, "additionalPrinterColumns"); cols && cols->is_array()) {
    for (const auto& c : cols->get_array()) {
      json::object col;
      col["type"] = text_or(member(&c, "type"), "");
      col["name"] = text_or(member(&c, "name"), "");
      col["jsonPath"] = text_or(member(&c, "jsonPath"), "");
      columns.push_back(std::move(col));
    }
  }
  e["columns"] = std::move(columns);
  std::string icon_key = std::string(kCrdIconAnnotationPrefix) + "/crd-icon-url";
  e["iconUrl"] = text_or(member(member(member(&def, "metadata"), "annotations"), icon_key), nullptr);
  return e;
}

void add_crd(json::object& groups, const json::value& def) {
  const json::value* group = member(member(&def, "spec"), "group");
  // Definitions without a textual group share the "" key.
  std::string name = group && group->is_string() ? std::string(group->get_string()) : "";
  auto& arr = groups[name];
  // A new key starts as null and must become an array before the push.
  if (!arr.is_array()) arr = json::array{};
  arr.get_array().push_back(crd_entry(def));
}

json::object crd_groups(const json::array& definitions) {
  json::object groups;
  for (const auto& def : definitions) add_crd(groups, def);
  return groups;
}

}  // namespace tessaryn
