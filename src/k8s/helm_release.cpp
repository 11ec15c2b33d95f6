/*
 * Turns the Secrets in which Helm stores releases into objects for the UI, and supports listing
 * and watching them. convert unpacks the release text in stages, has read_release pick the fields,
 * and joins these with the Secret's metadata; when a stage fails, secret_to_helm_release logs the
 * reason and hands back the Secret itself. The remaining functions translate selectors for the
 * Secret query, and identify a release by context, namespace and name so that its newest watched
 * revision can be looked up.
 */
#include "k8s/helm_release.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <variant>

#include "base/codec.hpp"
#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "k8s/helm_release_keys.hpp"
#include "k8s/watch_events.hpp"

namespace tessaryn {

namespace {
// The most one release may inflate to; a larger one is left as the Secret it
// came in, and a list of many such releases stays within reach.
constexpr std::size_t kReleaseDataLimit = 32u * 1024 * 1024;

// Thrown by the field readers below and caught in convert, where its text becomes the end of the
// failure message.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Works on const and mutable objects alike; with a mutable one the caller may move the value out
// through the returned reference. A field that is present but null passes here and is left to the
// type check that follows.
template <class Object>
auto& required(Object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v) throw ReadError(fmt::format("missing field `{}`", key));
  return *v;
}

std::string text(const json::value& v, std::string_view key) {
  if (!v.is_string()) throw ReadError(fmt::format("invalid type for `{}`: expected a string", key));
  return std::string(v.get_string());
}

json::value required_text(const json::object& o, std::string_view key) { return json::string(text(required(o, key), key)); }

json::value optional_text(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return nullptr;
  return json::string(text(*v, key));
}

// optional_text for the large fields: moved out of the document, not copied.
json::value take_optional_text(json::object& o, std::string_view key) {
  json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_string()) throw ReadError(fmt::format("invalid type for `{}`: expected a string", key));
  // Leaves a moved-from value in the document, so each field may be taken only once.
  return std::move(*v);
}

template <class Value>
auto& object_of(Value& v, std::string_view key) {
  if (!v.is_object()) throw ReadError(fmt::format("invalid type for `{}`: expected a map", key));
  return v.get_object();
}

std::int32_t int32_of(const json::value& v, std::string_view key) {
  std::int64_t x;
  // The parser may hold a whole number as signed or unsigned, so both are accepted. 3000000000 is
  // refused whichever way it is held, and a fraction such as 1.5 matches neither case.
  if (v.is_int64()) x = v.get_int64();
  else if (v.is_uint64() && v.get_uint64() <= INT32_MAX) x = static_cast<std::int64_t>(v.get_uint64());
  else throw ReadError(fmt::format("invalid type for `{}`: expected i32", key));
  if (x < INT32_MIN || x > INT32_MAX) throw ReadError(fmt::format("invalid value for `{}`: expected i32", key));
  return static_cast<std::int32_t>(x);
}

// The release document read into the fields the UI object carries, in their
// order. The large parts (values, config, manifest) are moved out of it.
json::object read_release(json::value& doc, std::string& release_name) {
  auto& rel = object_of(doc, "release");
  release_name = text(required(rel, "name"), "name");
  // Called for its check alone: a release without a textual namespace is refused, but the value is
  // not passed on.
  required_text(rel, "namespace");
  std::int32_t version = int32_of(required(rel, "version"), "version");
  const auto& info = object_of(required(rel, "info"), "info");
  json::object info_out;
  info_out["first_deployed"] = required_text(info, "first_deployed");
  info_out["last_deployed"] = required_text(info, "last_deployed");
  info_out["description"] = optional_text(info, "description");
  info_out["status"] = required_text(info, "status");
  info_out["notes"] = optional_text(info, "notes");
  auto& chart = object_of(required(rel, "chart"), "chart");
  const auto& meta = object_of(required(chart, "metadata"), "metadata");
  json::object meta_out;
  meta_out["name"] = required_text(meta, "name");
  meta_out["version"] = required_text(meta, "version");
  meta_out["appVersion"] = optional_text(meta, "appVersion");
  meta_out["home"] = optional_text(meta, "home");
  meta_out["description"] = optional_text(meta, "description");
  meta_out["icon"] = optional_text(meta, "icon");
  json::object chart_out;
  chart_out["metadata"] = std::move(meta_out);
  // The values must be present but may be of any type, null included; unlike the texts they are
  // moved without a check.
  chart_out["values"] = std::move(required(chart, "values"));
  json::object out;
  out["version"] = version;
  out["info"] = std::move(info_out);
  out["chart"] = std::move(chart_out);
  out["manifest"] = take_optional_text(rel, "manifest");
  // A missing config becomes null, so the key is there for every converted release.
  json::value* config = rel.if_contains("config");
  out["config"] = config ? std::move(*config) : json::value(nullptr);
  return out;
}

// The failure text of the first step that fails, or the converted object.
std::variant<json::object, std::string> convert(const json::value& secret, std::string_view kind) {
  const json::value* data = secret.is_object() ? secret.get_object().if_contains("data") : nullptr;
  const json::value* release =
      data && data->is_object() ? data->get_object().if_contains("release") : nullptr;
  if (!release || !release->is_string()) return std::string("could not find release data");
  std::string err;
  // Each stage is dropped as soon as the next one is made.
  std::optional<std::string> plain;
  {
    // The data is encoded twice: Kubernetes encodes every Secret value in base64, and Helm had
    // already encoded the compressed release that way. The outer layer must come off first.
    auto twice = base64_decode(release->get_string(), &err);
    if (!twice) return "failed to decode base64 secret data: " + err;
    twice = base64_decode(*twice, &err);
    if (!twice) return "failed to decode base64 release data: " + err;
    plain = gunzip(*twice, &err, kReleaseDataLimit);
    // The reader below would keep the last of two equal fields.
    if (auto repeated = plain ? repeated_release_field(*plain) : std::nullopt)
      return "failed to deserialize HelmRelease: " + *repeated;
  }
  // A failed unzip also skips the check for repeated fields above and arrives here with its reason
  // still in err.
  if (!plain) return "failed to unzip release data: " + err;
  boost::system::error_code ec;
  json::value doc = read_json(*plain, ec);
  if (ec) return "failed to deserialize HelmRelease: " + ec.message();
  plain.reset();
  std::string release_name;
  json::object fields;
  try {
    fields = read_release(doc, release_name);
  } catch (const ReadError& e) {
    return std::string("failed to deserialize HelmRelease: ") + e.what();
  }
  json::object out;
  out["apiVersion"] = "helm/v1";
  out["kind"] = kind;
  // The Secret is known to be an object by now, since the release data was found inside it. Its
  // metadata is copied, not moved, because the caller still needs the whole Secret if the
  // conversion fails.
  const json::value* meta = secret.get_object().if_contains("metadata");
  json::value metadata = meta ? *meta : json::value(json::object{});
  // Helm names the Secret after release and revision, for example "sh.helm.release.v1.web.v3". A
  // Release is shown under its own name, "web", while a ReleaseRevision keeps the Secret's name,
  // which tells the revisions apart.
  if (kind == "Release" && metadata.is_object()) metadata.get_object()["name"] = release_name;
  out["metadata"] = std::move(metadata);
  for (auto& kv : fields) out[kv.key()] = std::move(kv.value());
  return out;
}

}  // namespace

// Does not throw for malformed release data: the Secret comes back unchanged, so one unreadable
// release does not cost the caller the rest of a list.
json::value secret_to_helm_release(json::value secret, std::string_view kind) {
  auto result = convert(secret, kind);
  if (auto* failure = std::get_if<std::string>(&result)) {
    logging::error(log_target::kHelm, "Failed to convert secret to helm release: {}", *failure);
    return secret;
  }
  return std::move(std::get<json::object>(result));
}

json::value to_helm_release(json::value secret) { return secret_to_helm_release(std::move(secret), "Release"); }
json::value to_helm_release_revision(json::value secret) {
  return secret_to_helm_release(std::move(secret), "ReleaseRevision");
}

HelmSelectors helm_release_selectors(std::string_view field_selector, std::string_view label_selector) {
  std::vector<std::string> labels{"owner=helm", "status notin (superseded)"};
  std::vector<std::string> fields;
  size_t i = 0;
  // The last part has no comma after it: j is then the size, and i moves one past it, which ends
  // the loop. An empty selector gives one empty part, which is skipped.
  while (i <= field_selector.size()) {
    size_t j = field_selector.find(',', i);
    if (j == std::string_view::npos) j = field_selector.size();
    auto part = field_selector.substr(i, j - i);
    if (!part.empty()) {
      // 14 is the length of "metadata.name=", so substr leaves just the value.
      if (part.starts_with("metadata.name=")) labels.push_back("name=" + std::string(part.substr(14)));
      else fields.emplace_back(part);
    }
    i = j + 1;
  }
  if (!label_selector.empty()) labels.emplace_back(label_selector);
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (size_t k = 0; k < v.size(); ++k) out += (k ? "," : "") + v[k];
    return out;
  };
  return {join(fields), join(labels)};
}

ReleaseKey release_key(const json::value& object) {
  return {metadata_string(object, "namespace"), metadata_string(object, "name")};
}

// Built from names instead of the Secret's uid, so it stays the same when an upgrade creates a new
// Secret: release "web" in namespace "shop" of context "dev" gives "helm:dev/shop/web". A missing
// namespace or name leaves its place empty.
std::string helm_release_uid(std::string_view context, const json::value& object) {
  return fmt::format("helm:{}/{}/{}", context, metadata_string(object, "namespace").value_or(""),
                     metadata_string(object, "name").value_or(""));
}

std::optional<json::value> latest_watched_release(const ReleaseRevisions& watched, const ReleaseKey& key) {
  auto it = watched.revisions.find(key);
  if (it == watched.revisions.end() || it->second.empty()) return std::nullopt;
  // The last entry in the map's order is taken. It is copied because the uid is set below, and the
  // watched revision must keep its own.
  json::value copy = it->second.rbegin()->second;
  if (copy.is_object()) {
    auto& meta = copy.get_object()["metadata"];
    // Looking up the key has already added a null when there was no metadata, so it is made an
    // object before the uid is written.
    if (!meta.is_object()) meta = json::object{};
    meta.get_object()["uid"] = helm_release_uid(watched.context, copy);
  }
  return copy;
}

}  // namespace tessaryn
