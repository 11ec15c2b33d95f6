#pragma once
// Helm releases as the UI sees them: the revisions Helm stores as v1 Secrets,
// decoded into helm/v1 Release and ReleaseRevision objects.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"

namespace tessaryn {

// Decodes the release stored in a Secret into a helm/v1 object of the given
// kind; on any failure logs and returns the Secret unchanged.
json::value secret_to_helm_release(json::value secret, std::string_view kind);
json::value to_helm_release(json::value secret);
json::value to_helm_release_revision(json::value secret);

struct HelmSelectors {
  std::string field_selector;
  std::string label_selector;
};
HelmSelectors helm_release_selectors(std::string_view field_selector, std::string_view label_selector);

// (metadata.namespace, metadata.name), each absent when missing.
using ReleaseKey = std::pair<std::optional<std::string>, std::optional<std::string>>;
ReleaseKey release_key(const json::value& object);

struct ReleaseRevisions {
  std::string context;
  std::map<ReleaseKey, std::map<std::int64_t, json::value>> revisions;
};

// The uid every listed or watched Release carries: "helm:{context}/{namespace}/{name}".
std::string helm_release_uid(std::string_view context, const json::value& object);

// The newest stored revision of a release, under its stable uid.
std::optional<json::value> latest_watched_release(const ReleaseRevisions& watched, const ReleaseKey& key);

}  // namespace tessaryn
