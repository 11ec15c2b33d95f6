/*
 * Turns stored objects into the two reduced answers a client can ask for: a Table with a row of
 * printed cells per object, and an object cut down to its metadata. render_table takes the
 * headings from columns_of and the rows from cells_of, which passes pods and nodes on to their own
 * cell builders. Cells belong to columns by position alone, so both functions choose by the same
 * group and plural and have to change together. Nothing is kept between calls; ages are measured
 * against the clock while the table is rendered.
 */
#include "fakes/apiserver/table.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "fakes/apiserver/selectors.hpp"

namespace tessaryn::fakes {

namespace {
struct Column {
  const char* name;
  const char* type;
  const char* format;
  // kubectl shows columns with a priority above 0, here a pod's IP and Node, only in its wide
  // output.
  int priority;
};

// Group and plural are tested together, so a type of another group that also has the plural "pods"
// gets the plain Name and Age pair. Each list needs the same length and order as the cells
// cells_of returns for that type.
std::vector<Column> columns_of(const ResourceType& t) {
  if (t.group.empty() && t.plural == "pods")
    return {{"Name", "string", "name", 0},     {"Ready", "string", "", 0},  {"Status", "string", "", 0},
            {"Restarts", "string", "", 0},     {"Age", "string", "", 0},    {"IP", "string", "", 1},
            {"Node", "string", "", 1}};
  if (t.group.empty() && t.plural == "nodes")
    return {{"Name", "string", "name", 0}, {"Status", "string", "", 0}, {"Roles", "string", "", 0},
            {"Age", "string", "", 0},      {"Version", "string", "", 0}};
  if (t.group.empty() && t.plural == "namespaces")
    return {{"Name", "string", "name", 0}, {"Status", "string", "", 0}, {"Age", "string", "", 0}};
  return {{"Name", "string", "name", 0}, {"Age", "string", "", 0}};
}

std::string age(const json::object& obj) {
  std::string ts = field_value(obj, "metadata.creationTimestamp");
  std::tm tm{};
  // A missing timestamp, or one strptime cannot read, gives a placeholder cell rather than an
  // error.
  if (ts.empty() || !strptime(ts.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return "<unknown>";
  // The timestamp is in UTC, hence timegm; mktime would shift the age by the local time zone.
  auto created = std::chrono::system_clock::from_time_t(timegm(&tm));
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - created).count();
  // A creation time in the future, as a test may load, shows as 0s.
  if (s < 0) s = 0;
  // Each unit runs to two of the next one, and division drops the rest: 119 seconds print as 119s,
  // 120 as 2m, 7199 as 119m, 7200 as 2h and 172800 as 2d.
  if (s < 120) return fmt::format("{}s", s);
  if (s < 7200) return fmt::format("{}m", s / 60);
  if (s < 172800) return fmt::format("{}h", s / 3600);
  return fmt::format("{}d", s / 86400);
}

json::array pod_cells(const json::object& pod) {
  int ready = 0, total = 0, restarts = 0;
  const json::value* statuses = nullptr;
  if (auto* st = pod.if_contains("status"); st && st->is_object()) statuses = st->as_object().if_contains("containerStatuses");
  if (statuses && statuses->is_array()) {
    for (const auto& c : statuses->as_array()) {
      // Counted before the type check, so a malformed entry still adds to the total but not to the
      // ready count.
      ++total;
      if (!c.is_object()) continue;
      if (auto* r = c.as_object().if_contains("ready"); r && r->is_bool() && r->as_bool()) ++ready;
      if (auto* n = c.as_object().if_contains("restartCount"); n && n->is_int64()) restarts += static_cast<int>(n->as_int64());
    }
  } else if (auto* spec = pod.if_contains("spec"); spec && spec->is_object()) {
    // Without a containerStatuses array the total comes from the spec, so a pod with two
    // containers and no statuses yet shows 0/2.
    if (auto* cs = spec->as_object().if_contains("containers"); cs && cs->is_array()) total = static_cast<int>(cs->as_array().size());
  }
  std::string phase = field_value(pod, "status.phase");
  std::string ip = field_value(pod, "status.podIP");
  std::string node = field_value(pod, "spec.nodeName");
  return {field_value(pod, "metadata.name"), fmt::format("{}/{}", ready, total), phase.empty() ? "Pending" : phase,
          std::to_string(restarts), age(pod), ip.empty() ? "<none>" : ip, node.empty() ? "<none>" : node};
}

json::array node_cells(const json::object& node) {
  std::string status = "Unknown";
  if (auto* st = node.if_contains("status"); st && st->is_object()) {
    if (auto* conds = st->as_object().if_contains("conditions"); conds && conds->is_array()) {
      for (const auto& c : conds->as_array()) {
        // A node without a Ready condition keeps "Unknown"; with one, any status other than "True"
        // reads as NotReady.
        if (!c.is_object() || field_value(c.as_object(), "type") != "Ready") continue;
        status = field_value(c.as_object(), "status") == "True" ? "Ready" : "NotReady";
      }
    }
  }
  std::string roles;
  if (auto* labels = node.at("metadata").as_object().if_contains("labels"); labels && labels->is_object()) {
    for (const auto& kv : labels->as_object()) {
      std::string_view key = kv.key();
      constexpr std::string_view prefix = "node-role.kubernetes.io/";
      // The role is what follows the prefix in the label's key, and its value is ignored: keys
      // ending in /control-plane and /worker give "control-plane,worker".
      if (key.starts_with(prefix)) roles += (roles.empty() ? "" : ",") + std::string(key.substr(prefix.size()));
    }
  }
  return {field_value(node, "metadata.name"), status, roles.empty() ? "<none>" : roles, age(node),
          field_value(node, "status.nodeInfo.kubeletVersion")};
}

json::array cells_of(const ResourceType& t, const json::object& obj) {
  if (t.group.empty() && t.plural == "pods") return pod_cells(obj);
  if (t.group.empty() && t.plural == "nodes") return node_cells(obj);
  if (t.group.empty() && t.plural == "namespaces") {
    std::string phase = field_value(obj, "status.phase");
    return {field_value(obj, "metadata.name"), phase.empty() ? "Active" : phase, age(obj)};
  }
  return {field_value(obj, "metadata.name"), age(obj)};
}
}  // namespace

// The metadata is copied whole; at() throws for an object that has none, so callers pass stored
// objects.
json::object partial_metadata(const json::object& object, std::string_view meta_version) {
  return {{"kind", "PartialObjectMetadata"},
          {"apiVersion", fmt::format("meta.k8s.io/{}", meta_version)},
          {"metadata", object.at("metadata")}};
}

json::object render_table(const ResourceType& type, const std::vector<const json::object*>& items,
                          IncludeObject include, std::string_view table_version) {
  json::array defs;
  for (const auto& c : columns_of(type)) {
    json::object d{{"name", c.name}, {"type", c.type}, {"format", c.format}, {"description", ""}, {"priority", c.priority}};
    defs.push_back(std::move(d));
  }
  json::array rows;
  for (const auto* obj : items) {
    json::object row{{"cells", cells_of(type, *obj)}};
    // The embedded object takes the table's own meta.k8s.io version, so both parts of an answer
    // agree. With IncludeObject::None the row has no "object" key at all.
    if (include == IncludeObject::Metadata) row["object"] = partial_metadata(*obj, table_version);
    else if (include == IncludeObject::Object) row["object"] = *obj;
    rows.push_back(std::move(row));
  }
  return {{"kind", "Table"},
          {"apiVersion", fmt::format("meta.k8s.io/{}", table_version)},
          {"metadata", json::object{}},
          {"columnDefinitions", std::move(defs)},
          {"rows", std::move(rows)}};
}

}  // namespace tessaryn::fakes
