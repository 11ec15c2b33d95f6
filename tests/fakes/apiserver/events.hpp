#pragma once
// Events are one resource served in two groups, core v1 and events.k8s.io/v1,
// as an API server serves them: an event written through either group is
// read, watched and removed through both, its fields under their names there.
#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

bool is_event_type(const ResourceType& type);

// The same event as the other group shows it (apiVersion and kind set).
json::object event_in_other_group(const ResourceType& type, const json::object& event);

}  // namespace tessaryn::fakes
