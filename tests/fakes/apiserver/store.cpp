/*
 * Keeps API objects in memory, in one ordered bucket per resource type, and stamps changes with a
 * growing revision as their resourceVersion. put() fills in missing metadata and stores the object
 * under "namespace/name"; get() and remove() build the same key. list() walks a bucket in key
 * order, filters it and pages the result. Returned references and pointers lead into the buckets,
 * so they must not be used once the object is removed or the store cleared.
 */
#include "fakes/apiserver/store.hpp"

#include <fmt/format.h>

#include <chrono>

#include "base/json_read.hpp"
#include "fakes/apiserver/json_fields.hpp"

namespace tessaryn::fakes {

namespace {
std::string now_rfc3339() {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string to_hex(const std::string& s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::optional<std::string> from_hex(const std::string& s) {
  if (s.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < s.size(); i += 2) {
    // Accepts lower-case digits only, which is what to_hex() writes.
    auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    int hi = v(s[i]), lo = v(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}
}  // namespace

// Replaces an object with the same key without carrying its metadata over: a caller that updates
// must pass the old uid and creationTimestamp, or new ones are assigned.
const json::object& ObjectStore::put(const ResourceType& type, json::object object, const std::string* version) {
  object["apiVersion"] = type.api_version();
  object["kind"] = type.kind;
  auto& meta = object["metadata"];
  if (!meta.is_object()) meta = json::object{};
  auto& m = meta.as_object();
  // Cluster-scoped objects get an empty namespace, so their keys look like "/node-1".
  if (!type.namespaced) m.erase("namespace");
  else if (string_field(m, "namespace").empty()) m["namespace"] = "default";
  if (string_field(m, "uid").empty()) m["uid"] = fmt::format("00000000-0000-4000-8000-{:012}", ++uid_counter_);
  if (string_field(m, "creationTimestamp").empty()) m["creationTimestamp"] = now_rfc3339();
  // A version given by the caller is stored as it is and does not advance the counter.
  m["resourceVersion"] = version ? *version : std::to_string(++revision_);
  // Built before `object` is moved, because `m` refers into it.
  std::string key = string_field(m, "namespace") + "/" + string_field(m, "name");
  auto& slot = buckets_[bucket_of(type)][key];
  slot = std::move(object);
  return slot;
}

std::optional<json::object> ObjectStore::remove(const ResourceType& type, const std::string& ns,
                                               const std::string& name) {
  auto b = buckets_.find(bucket_of(type));
  if (b == buckets_.end()) return std::nullopt;
  auto it = b->second.find((type.namespaced ? ns : std::string()) + "/" + name);
  if (it == b->second.end()) return std::nullopt;
  json::object gone = std::move(it->second);
  b->second.erase(it);
  // Deletion takes a revision too, so the returned object carries a version newer than its last
  // write.
  gone["metadata"].as_object()["resourceVersion"] = std::to_string(++revision_);
  return gone;
}

const json::object* ObjectStore::get(const ResourceType& type, const std::string& ns, const std::string& name) const {
  auto b = buckets_.find(bucket_of(type));
  if (b == buckets_.end()) return nullptr;
  auto it = b->second.find((type.namespaced ? ns : std::string()) + "/" + name);
  return it == b->second.end() ? nullptr : &it->second;
}

bool ObjectStore::list(const ResourceType& type, const ListQuery& q, ListResult& out, std::string& error) const {
  std::string start;
  out.resource_version = resource_version();
  if (!q.continue_token.empty()) {
    auto decoded = from_hex(q.continue_token);
    json::error_code ec;
    json::value token = decoded ? read_json(*decoded, ec) : json::value();
    if (!decoded || ec || !token.is_object() || !token.as_object().contains("start")) {
      error = "continue key is not valid: incorrect encoded start resourceVersion (version meta.k8s.io/v1)";
      return false;
    }
    start = std::string(token.at("start").as_string());
    // Later pages repeat the first page's version, though their items come from the current
    // objects.
    out.resource_version = std::string(token.at("rv").as_string());
  }
  auto b = buckets_.find(bucket_of(type));
  if (b == buckets_.end()) return true;
  const auto& objects = b->second;
  // If the key in the token has been deleted since, the walk resumes at the next one.
  auto it = start.empty() ? objects.begin() : objects.lower_bound(start);
  std::int64_t remaining = 0;
  std::string next_key;
  for (; it != objects.end(); ++it) {
    const auto& obj = it->second;
    if (q.ns && string_field(obj.at("metadata").as_object(), "namespace") != *q.ns) continue;
    if (!selected(obj, q.labels, q.fields)) continue;
    // A limit of 0 means no limit. With 5 matches and a limit of 2, the third key becomes next_key
    // and remaining ends at 3.
    if (q.limit && out.items.size() == q.limit) {
      if (next_key.empty()) next_key = it->first;
      ++remaining;
      continue;
    }
    out.items.push_back(&obj);
  }
  if (!next_key.empty()) {
    out.continue_token = to_hex(json::serialize(json::object{{"rv", out.resource_version}, {"start", next_key}}));
    out.remaining = remaining;
  }
  return true;
}

std::size_t ObjectStore::size() const {
  std::size_t n = 0;
  for (const auto& [k, b] : buckets_) n += b.size();
  return n;
}

// The counters keep their values, so later versions and uids do not repeat earlier ones.
void ObjectStore::clear() { buckets_.clear(); }

}  // namespace tessaryn::fakes
