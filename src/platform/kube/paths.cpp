/*
 * Builds request paths from caller-supplied parts, checking each part before it joins the path and
 * returning a failure that quotes the first bad one instead of a partial path.
 */
#include "platform/kube/paths.hpp"

#include <fmt/format.h>

#include "platform/net/encode.hpp"

namespace tessaryn::kube {

namespace {
FailurePtr path_failure(std::string message) { return make_failure(FailureKind::Kube, std::move(message)); }

bool plain_segment(std::string_view s) { return !s.empty() && s != "." && s != ".."; }

// Does no checking of its own: callers must have refused empty and dot segments first.
void append(std::string& out, std::string_view segment) {
  out += '/';
  out += net::encode_path_segment(segment);
}
}  // namespace

// Names that pass hold no character that could split or end a path, so resource_path adds group,
// version and plural without encoding.
bool valid_api_name(std::string_view name) {
  if (!plain_segment(name)) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

Expected<std::string, FailurePtr> join_segments(std::initializer_list<std::string_view> segments) {
  std::string out;
  for (auto s : segments) {
    if (!plain_segment(s)) return unexpected(path_failure(fmt::format("invalid path segment '{}'", s)));
    append(out, s);
  }
  // Only an empty list leaves this empty, since each segment adds at least its slash.
  return out.empty() ? std::string("/") : out;
}

Expected<std::string, FailurePtr> resource_path(const ResourcePath& p) {
  if (!p.group.empty() && !valid_api_name(p.group))
    return unexpected(path_failure(fmt::format("invalid API group '{}'", p.group)));
  if (!valid_api_name(p.version)) return unexpected(path_failure(fmt::format("invalid API version '{}'", p.version)));
  if (!valid_api_name(p.plural)) return unexpected(path_failure(fmt::format("invalid resource name '{}'", p.plural)));
  // Group "apps" with version "v1" gives "/apis/apps/v1"; an empty group gives "/api/v1".
  std::string out = p.group.empty() ? "/api" : "/apis/" + p.group;
  out += "/" + p.version;
  if (!p.namespace_.empty()) {
    if (!plain_segment(p.namespace_)) return unexpected(path_failure(fmt::format("invalid namespace '{}'", p.namespace_)));
    append(out, "namespaces");
    append(out, p.namespace_);
  }
  out += "/" + p.plural;
  if (!p.name.empty()) {
    if (!plain_segment(p.name)) return unexpected(path_failure(fmt::format("invalid object name '{}'", p.name)));
    append(out, p.name);
  }
  if (!p.subresource.empty()) {
    // Without a name, "log" would land where the object name belongs: ".../pods/log" would address
    // a pod called log.
    if (p.name.empty() || !valid_api_name(p.subresource))
      return unexpected(path_failure(fmt::format("invalid subresource '{}'", p.subresource)));
    append(out, p.subresource);
  }
  return out;
}

}  // namespace tessaryn::kube
