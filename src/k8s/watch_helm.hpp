#pragma once
// A watch of helm/v1 Release keeps every revision it has seen per release and
// reports the newest one as the release.
#include <vector>

#include "k8s/helm_release.hpp"
#include "k8s/watch_events.hpp"

namespace tessaryn {

// For an applied revision: sends the release when this is now its newest revision.
void release_apply(ReleaseRevisions& book, Channel& channel, json::value object, UidMap& uid_map);
// For a deleted revision: the next lower revision becomes the release, or the release is gone.
void release_delete(ReleaseRevisions& book, Channel& channel, json::value object, UidMap& uid_map);
// For a complete initial list: the newest revision of every release, nothing sent.
std::vector<json::value> release_list(ReleaseRevisions& book, std::vector<json::value> objects);

}  // namespace tessaryn
