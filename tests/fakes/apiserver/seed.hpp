#pragma once
// A whole cluster from one document, as the demo cluster and the tests load it:
//   {"objects": [object...],        loaded as POST /_fake/objects loads them
//    "helmReleases": [release...],  each a release as helm keeps it (name,
//                                   namespace, version, info, chart, config,
//                                   manifest), stored as helm stores it: a
//                                   Secret of type helm.sh/release.v1
//    "logs": [body...]}             each a body of POST /_fake/logs
// Any text "$now" or "$now-N" with N a whole number and one of s, m, h, d
// stands for that instant (RFC 3339, UTC), so that the ages, events and log
// lines of a stored document stay recent.
#include <chrono>
#include <string>

#include "base/json.hpp"

namespace tessaryn::fakes {

// The document with its "$now" texts replaced by instants before `now`.
json::value with_instants(const json::value& document, std::chrono::system_clock::time_point now);

// The Secret that holds revision release.version of a release, made when
// the revision was deployed.
json::object helm_release_secret(const json::object& release);

}  // namespace tessaryn::fakes
