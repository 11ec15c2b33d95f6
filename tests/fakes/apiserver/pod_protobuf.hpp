#pragma once
// A Pod sent as protobuf (kubectl's typed clients create pods so), read as
// the JSON object a JSON create would have carried. Only what the fake acts
// on is kept: the metadata that names and selects the pod, where it runs, and
// each container's process and terminal; other fields (volumes, mounts,
// tolerations, probes) are skipped.
#include <optional>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::fakes {

// Nothing when the body is not a protobuf v1 Pod.
std::optional<json::object> pod_from_protobuf(std::string_view body);

}  // namespace tessaryn::fakes
