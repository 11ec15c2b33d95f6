#pragma once
// The resource types the fake serves, and the discovery documents built from
// them: aggregated discovery (apidiscovery.k8s.io v2 and v2beta1), APIVersions,
// APIGroupList, APIGroup and APIResourceList.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace tessaryn::fakes {

struct ResourceType {
  std::string group;  // "" for the core group
  std::string version;
  std::string kind;
  std::string plural;
  bool namespaced = true;
  std::vector<std::string> short_names;
  std::vector<std::string> categories;
  std::vector<std::string> subresources;  // "status", "log", ...
  std::vector<std::string> verbs = {"create", "delete", "deletecollection", "get", "list", "patch", "update", "watch"};

  std::string api_version() const { return group.empty() ? version : group + "/" + version; }
  std::string singular() const;
  std::string list_kind() const { return kind + "List"; }
};

class Catalogue {
 public:
  // The built-in types of a small cluster.
  static Catalogue builtin();

  // Adds a type, or replaces the one of the same group, version and plural.
  void add(ResourceType type);
  // Takes every type of the group out, as when an aggregated API is unregistered.
  void remove_group(const std::string& group);
  const ResourceType* by_plural(const std::string& group, const std::string& version, const std::string& plural) const;
  const ResourceType* by_kind(const std::string& api_version, const std::string& kind) const;
  const std::vector<ResourceType>& types() const { return types_; }

  // The non-core group names in order of first appearance, and a group's versions.
  std::vector<std::string> groups() const;
  std::vector<std::string> versions(const std::string& group) const;

  // Aggregated discovery of the core group ("/api") or of every other group ("/apis").
  json::object aggregated(bool core, const std::string& discovery_version) const;
  json::object api_versions(const std::string& server_address) const;
  json::object api_group_list() const;
  std::optional<json::object> api_group(const std::string& group) const;
  std::optional<json::object> resource_list(const std::string& group, const std::string& version) const;

 private:
  std::vector<ResourceType> types_;
};

}  // namespace tessaryn::fakes
