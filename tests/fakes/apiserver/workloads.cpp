/*
 * Stands in for the parts of a cluster that fill in and judge workloads: default replicas,
 * job-name labels, label selector matching and disruption budgets. apply_defaults and
 * label_new_job change the object they are given, while the rest just read.
 * budget_allows_disruption builds on selector_selects and is_terminating to count the pods a
 * budget covers, then compares that count with the budget's limit. No state is kept, so results
 * depend on the arguments alone.
 */
#include "fakes/apiserver/workloads.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tessaryn::fakes {

namespace {
// Null both for a missing key and for a value of another type, so callers need a single test.
const json::object* object_at(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_object() ? &v->get_object() : nullptr;
}

const json::object& labels_of(const json::object& o) {
  // Static, so that the returned reference stays valid when there are no labels.
  static const json::object none;
  const json::object* meta = object_at(o, "metadata");
  const json::object* labels = meta ? object_at(*meta, "labels") : nullptr;
  return labels ? *labels : none;
}

bool expression_holds(const json::object& e, const json::object& labels) {
  const json::value* key = e.if_contains("key");
  const json::value* op = e.if_contains("operator");
  if (!key || !key->is_string() || !op || !op->is_string()) return false;
  const json::value* label = labels.if_contains(key->get_string());
  bool listed = false;
  // Without the label, listed stays false, so In fails and NotIn holds for an object that lacks
  // the key.
  if (const json::value* values = e.if_contains("values"); values && values->is_array() && label)
    listed = std::find(values->get_array().begin(), values->get_array().end(), *label) != values->get_array().end();
  std::string_view o = op->get_string();
  if (o == "In") return listed;
  if (o == "NotIn") return !listed;
  if (o == "Exists") return label != nullptr;
  if (o == "DoesNotExist") return label == nullptr;
  // An unknown operator selects nothing, as does an expression without a string key or operator.
  return false;
}

// A count or a percentage of the total, rounded up as the disruption controller does.
long scaled(const json::value& v, long total) {
  if (v.is_int64()) return static_cast<long>(v.get_int64());
  if (v.is_uint64()) return static_cast<long>(v.get_uint64());
  if (!v.is_string()) return 0;
  std::string s(v.get_string());
  if (s.empty() || s.back() != '%') return std::atol(s.c_str());
  // atof stops at the percent sign: "50%" of 5 is 2.5, rounded up to 3.
  return static_cast<long>(std::ceil(std::atof(s.c_str()) * static_cast<double>(total) / 100.0));
}
}  // namespace

void apply_defaults(const ResourceType& type, json::object& object) {
  if (type.group != "apps" || (type.kind != "Deployment" && type.kind != "ReplicaSet" && type.kind != "StatefulSet"))
    return;
  json::value& spec = object["spec"];
  if (!spec.is_object()) spec = json::object{};
  // Tests for the key and not its value, so an explicit 0 stays 0.
  if (!spec.get_object().contains("replicas")) spec.get_object()["replicas"] = 1;
}

std::optional<std::string> label_new_job(json::object& job) {
  constexpr std::size_t label_value_max = 63;
  json::object& meta = job["metadata"].as_object();
  // A copy, because job["spec"] below may insert a key and so invalidate references into job, meta
  // included.
  std::string name(meta.at("name").as_string());
  // Checked before the template is touched: 63 characters pass, while 64 return the message and
  // leave the spec as it was.
  if (name.size() > label_value_max)
    return fmt::format(
        "Job.batch \"{0}\" is invalid: spec.template.labels: Invalid value: \"{0}\": must be no more than 63 characters",
        name);
  json::value& spec = job["spec"];
  // Each missing or mistyped level on the way to the labels is replaced with an empty object;
  // existing labels other than these two are kept.
  if (!spec.is_object()) spec = json::object{};
  json::value& tmpl = spec.as_object()["template"];
  if (!tmpl.is_object()) tmpl = json::object{};
  json::value& tmeta = tmpl.as_object()["metadata"];
  if (!tmeta.is_object()) tmeta = json::object{};
  json::value& labels = tmeta.as_object()["labels"];
  if (!labels.is_object()) labels = json::object{};
  labels.as_object()["batch.kubernetes.io/job-name"] = name;
  labels.as_object()["job-name"] = name;
  return std::nullopt;
}

// All matchLabels and all matchExpressions must hold. With neither present no test can fail, so an
// empty selector returns true.
bool selector_selects(const json::value* selector, const json::object& labels) {
  if (!selector || !selector->is_object()) return false;
  const json::object& s = selector->get_object();
  if (const json::object* match = object_at(s, "matchLabels"))
    for (const auto& kv : *match)
      if (const json::value* have = labels.if_contains(kv.key()); !have || *have != kv.value()) return false;
  if (const json::value* exprs = s.if_contains("matchExpressions"); exprs && exprs->is_array())
    for (const auto& e : exprs->get_array())
      if (!e.is_object() || !expression_holds(e.get_object(), labels)) return false;
  return true;
}

bool is_terminating(const json::object& object) {
  const json::object* meta = object_at(object, "metadata");
  // The presence of the key is enough; its time is not compared with the clock.
  return meta && meta->contains("deletionTimestamp");
}

bool budget_allows_disruption(const json::object& budget, const std::vector<const json::object*>& pods) {
  const json::object* spec = object_at(budget, "spec");
  if (!spec) return true;
  const json::value* selector = spec->if_contains("selector");
  // Healthy here means selected and not terminating; phase and readiness are not looked at.
  long healthy = std::count_if(pods.begin(), pods.end(), [&](const json::object* p) {
    return !is_terminating(*p) && selector_selects(selector, labels_of(*p));
  });
  long expected = healthy;
  // With 3 healthy pods, a minAvailable of 2 leaves 1 to spare and allows the disruption; a
  // minAvailable of 3 leaves 0 and refuses it. When both limits are present, this one decides.
  if (const json::value* min = spec->if_contains("minAvailable")) return healthy - scaled(*min, expected) > 0;
  if (const json::value* max = spec->if_contains("maxUnavailable"))
    return healthy - (expected - scaled(*max, expected)) > 0;
  return true;
}

}  // namespace tessaryn::fakes
