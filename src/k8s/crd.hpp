#pragma once
// The custom resource kinds a cluster serves, grouped by API group, with the
// version, scope, printer columns and icon the UI shows them with.
#include <string_view>

#include "base/json.hpp"

namespace tessaryn {

// The annotation that names a definition's icon: "{prefix}/crd-icon-url".
inline constexpr std::string_view kCrdIconAnnotationPrefix = "tessaryn.dev";

json::value crd_entry(const json::value& definition);
// Adds one definition to the groups by its spec.group, after those added before it.
void add_crd(json::object& groups, const json::value& definition);
// Groups the definitions of a list by spec.group, keeping the list's order inside each group.
json::object crd_groups(const json::array& definitions);

}  // namespace tessaryn
