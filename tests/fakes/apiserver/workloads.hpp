#pragma once
// What the fake does on behalf of a cluster's defaulting and disruption
// controller: workload defaults, and whether a disruption budget lets a pod go.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

// spec.replicas 1 for Deployments, ReplicaSets and StatefulSets that lack it.
void apply_defaults(const ResourceType& type, json::object& object);

// Whether a label selector object (matchLabels, matchExpressions) selects the
// labels; an empty selector selects everything, a missing one nothing.
// What a real server adds to a new Job: the template's job-name labels, whose
// value (the Job's name) a label allows only up to 63 characters. The failure
// message when the name is too long.
std::optional<std::string> label_new_job(json::object& job);

bool selector_selects(const json::value* selector, const json::object& labels);

bool is_terminating(const json::object& object);

// Whether the budget, over the pods of its namespace, allows one more of the
// pods it selects to go (minAvailable or maxUnavailable, number or percentage).
bool budget_allows_disruption(const json::object& budget, const std::vector<const json::object*>& pods);

}  // namespace tessaryn::fakes
