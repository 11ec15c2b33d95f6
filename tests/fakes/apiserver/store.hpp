#pragma once
// The fake's in-memory objects, by resource type, with one resourceVersion
// counter for all of them. Lists are ordered by namespace and name, filtered
// by selectors and cut into pages.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"
#include "fakes/apiserver/selectors.hpp"

namespace tessaryn::fakes {

struct ListQuery {
  std::optional<std::string> ns;  // absent: every namespace
  LabelSelector labels;
  FieldSelector fields;
  std::size_t limit = 0;  // 0: no limit
  std::string continue_token;
};

struct ListResult {
  std::vector<const json::object*> items;  // valid until the store changes
  std::string resource_version;
  std::string continue_token;
  std::optional<std::int64_t> remaining;
};

class ObjectStore {
 public:
  // Stores the object, replacing one of the same namespace and name; fills
  // metadata.uid, resourceVersion and creationTimestamp when they are missing
  // and sets apiVersion and kind. Returns the stored object. The object takes
  // the next resourceVersion, or `version` (one object stored under two types).
  const json::object& put(const ResourceType& type, json::object object, const std::string* version = nullptr);
  const json::object* get(const ResourceType& type, const std::string& ns, const std::string& name) const;
  // False and a message when the continue token is not one of ours.
  bool list(const ResourceType& type, const ListQuery& query, ListResult& out, std::string& error) const;
  // Removes the object; the copy carries the resourceVersion of its removal.
  std::optional<json::object> remove(const ResourceType& type, const std::string& ns, const std::string& name);
  // Moves the resourceVersion counter on by one, as a compaction does.
  std::uint64_t advance() { return ++revision_; }
  std::string resource_version() const { return std::to_string(revision_); }
  std::size_t size() const;
  void clear();

 private:
  static std::string bucket_of(const ResourceType& t) { return t.group + "/" + t.plural; }
  std::map<std::string, std::map<std::string, json::object>> buckets_;
  std::uint64_t revision_ = 1000;
  std::uint64_t uid_counter_ = 0;
};

}  // namespace tessaryn::fakes
