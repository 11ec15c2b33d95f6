/*
 * Builds OpenAPI v3 documents from the catalogue's resource types and finds fields of an object
 * that its kind's schema does not list. openapi_document describes one group and version, and
 * openapi_index builds each such document to hash it for the index. schema_of feeds both the
 * documents and unknown_field, so what is published and what is checked stay in step.
 */
#include "fakes/apiserver/openapi.hpp"

#include <fmt/format.h>

#include <functional>
#include <map>

namespace tessaryn::fakes {

namespace {
// The marker makes first_unknown accept everything below this point.
json::object open_object() { return {{"type", "object"}, {"x-kubernetes-preserve-unknown-fields", true}}; }

// Nothing in the schema itself says that it is closed; first_unknown reports keys missing from
// "properties".
json::object closed_object(std::initializer_list<std::pair<const char*, json::object>> fields) {
  json::object properties;
  for (const auto& [name, schema] : fields) properties[name] = schema;
  return {{"type", "object"}, {"properties", std::move(properties)}};
}

json::object string_schema() { return {{"type", "string"}}; }

// Without "properties" first_unknown returns at once, so any key passes, such as a label's name.
json::object string_map() { return {{"type", "object"}, {"additionalProperties", string_schema()}}; }

json::object object_meta() {
  // first_unknown descends into objects but not into arrays, so the entries of ownerReferences and
  // managedFields are not checked.
  json::object any_array{{"type", "array"}, {"items", open_object()}};
  json::object strings{{"type", "array"}, {"items", string_schema()}};
  return closed_object({{"name", string_schema()},
                        {"generateName", string_schema()},
                        {"namespace", string_schema()},
                        {"uid", string_schema()},
                        {"resourceVersion", string_schema()},
                        {"generation", {{"type", "integer"}}},
                        {"creationTimestamp", string_schema()},
                        {"deletionTimestamp", string_schema()},
                        {"deletionGracePeriodSeconds", {{"type", "integer"}}},
                        {"labels", string_map()},
                        {"annotations", string_map()},
                        {"ownerReferences", any_array},
                        {"finalizers", strings},
                        {"managedFields", any_array},
                        {"selfLink", string_schema()}});
}

// The schema of a kind: closed for the common kinds, open for the rest.
json::object schema_of(const ResourceType& t) {
  // Keys are group and kind joined by a slash; the core group's name is empty, hence "/Pod".
  // Versions play no part. The values list just the fields beyond apiVersion, kind and metadata,
  // which are added below.
  static const std::map<std::string, std::vector<const char*>> fields = {
      {"/Pod", {"spec", "status"}},
      {"/Service", {"spec", "status"}},
      {"/Namespace", {"spec", "status"}},
      {"apps/Deployment", {"spec", "status"}},
      {"/ConfigMap", {"data", "binaryData", "immutable"}},
      {"/Secret", {"data", "stringData", "type", "immutable"}},
  };
  json::object schema;
  auto it = fields.find(t.group + "/" + t.kind);
  if (it == fields.end()) {
    schema = open_object();
  } else {
    schema = closed_object({{"apiVersion", string_schema()}, {"kind", string_schema()}, {"metadata", object_meta()}});
    auto& properties = schema["properties"].as_object();
    for (const char* f : it->second) {
      std::string_view name = f;
      // The type follows from the field's name alone. Names without a case of their own, now data,
      // binaryData and stringData, become string maps, so a new field of another type needs a
      // branch here.
      properties[name] = name == "immutable" ? json::object{{"type", "boolean"}}
                         : name == "type"    ? string_schema()
                         : name == "spec" || name == "status" ? open_object()
                                                              : string_map();
    }
  }
  // Clients find the schema of a kind by this extension, not by the schema's name.
  schema["x-kubernetes-group-version-kind"] =
      json::array{json::object{{"group", t.group}, {"version", t.version}, {"kind", t.kind}}};
  return schema;
}

std::string schema_name(const ResourceType& t) {
  // Gives "core.v1.Pod" or "apps.v1.Deployment".
  return fmt::format("{}.{}.{}", t.group.empty() ? "core" : t.group, t.version, t.kind);
}

std::string document_path(const std::string& group, const std::string& version) {
  // Gives "api/v1" for the core group and "apis/apps/v1" for apps. There is no leading slash,
  // because the index uses the result as a key; callers that need a slash add it.
  return group.empty() ? "api/" + version : "apis/" + group + "/" + version;
}

// Searches depth first and returns the dotted path of the first unknown field, or an empty text.
// For a Pod with metadata {"labels": {"a": "b"}, "nme": "x"} it enters metadata, passes labels as
// a string map and returns "metadata.nme".
std::string first_unknown(const json::object& schema, const json::object& object, const std::string& prefix) {
  if (schema.contains("x-kubernetes-preserve-unknown-fields")) return {};
  const json::value* properties = schema.if_contains("properties");
  if (!properties || !properties->is_object()) return {};
  for (const auto& [key, value] : object) {
    std::string path = prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
    const json::value* field = properties->get_object().if_contains(key);
    if (!field) return path;
    // Only names are checked: a text where the schema has an object is not reported.
    if (value.is_object() && field->is_object()) {
      if (auto inner = first_unknown(field->get_object(), value.get_object(), path); !inner.empty()) return inner;
    }
  }
  return {};
}
}  // namespace

std::optional<json::object> openapi_document(const Catalogue& catalogue, const std::string& group,
                                             const std::string& version) {
  json::object paths, schemas;
  for (const auto& t : catalogue.types()) {
    if (t.group != group || t.version != version) continue;
    json::object gvk{{"group", t.group}, {"version", t.version}, {"kind", t.kind}};
    // kubectl looks for fieldValidation on a kind's patch operation to learn whether the server
    // can validate fields.
    json::array parameters{json::object{{"name", "fieldValidation"}, {"in", "query"}, {"schema", string_schema()}},
                           json::object{{"name", "fieldManager"}, {"in", "query"}, {"schema", string_schema()}}};
    json::object patch{{"operationId", "patch" + t.kind},
                       {"parameters", std::move(parameters)},
                       {"x-kubernetes-action", "patch"},
                       {"x-kubernetes-group-version-kind", std::move(gvk)}};
    // The doubled braces print as {name}, while {namespace} is part of an argument and needs no
    // escape. A Deployment gives "/apis/apps/v1/namespaces/{namespace}/deployments/{name}".
    std::string path = fmt::format("/{}/{}{}/{{name}}", document_path(group, version),
                                   t.namespaced ? "namespaces/{namespace}/" : "", t.plural);
    paths[path] = json::object{{"patch", std::move(patch)}};
    schemas[schema_name(t)] = schema_of(t);
  }
  // With no type of this group and version there is no document, and the index leaves the entry
  // out.
  if (paths.empty()) return std::nullopt;
  return json::object{{"openapi", "3.0.0"},
                      {"info", {{"title", "Kubernetes"}, {"version", "v1.32.4"}}},
                      {"paths", std::move(paths)},
                      {"components", {{"schemas", std::move(schemas)}}}};
}

json::object openapi_index(const Catalogue& catalogue) {
  json::object paths;
  auto add = [&](const std::string& group, const std::string& version) {
    auto doc = openapi_document(catalogue, group, version);
    if (!doc) return;
    // The hash names the content, so that a client's cache follows changes of the catalogue.
    std::size_t hash = std::hash<std::string>{}(json::serialize(*doc));
    std::string path = document_path(group, version);
    // The hash is padded to 16 hexadecimal digits, so 255 becomes 00000000000000FF. std::hash
    // promises equal results only within one run, so the URL may differ after a restart even for
    // the same content.
    paths[path] = json::object{{"serverRelativeURL", fmt::format("/openapi/v3/{}?hash={:016X}", path, hash)}};
  };
  // The core group is asked for by its empty name. paths is keyed by group and version, so a pair
  // met twice still gives one entry.
  for (const auto& v : catalogue.versions("")) add("", v);
  for (const auto& g : catalogue.groups())
    for (const auto& v : catalogue.versions(g)) add(g, v);
  return {{"paths", std::move(paths)}};
}

std::string unknown_field(const ResourceType& type, const json::object& object) {
  // The empty prefix keeps top-level names free of a leading dot. A kind with an open schema gives
  // an empty result for any object.
  return first_unknown(schema_of(type), object, "");
}

}  // namespace tessaryn::fakes
