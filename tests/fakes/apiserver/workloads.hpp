#pragma once
// What the fake does on behalf of a cluster's defaulting and disruption
// controller: workload defaults, and whether a disruption budget lets a pod go.
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

// spec.replicas 1 for Deployments, ReplicaSets and StatefulSets that lack it.
void apply_defaults(const ResourceType& type, json::object& object);

// Whether a label selector object (matchLabels, matchExpressions) selects the
// labels; an empty selector selects everything, a missing one nothing.
bool selector_selects(const json::value* selector, const json::object& labels);

bool is_terminating(const json::object& object);

// Whether the budget, over the pods of its namespace, allows one more of the
// pods it selects to go (minAvailable or maxUnavailable, number or percentage).
bool budget_allows_disruption(const json::object& budget, const std::vector<const json::object*>& pods);

}  // namespace tessaryn::fakes
