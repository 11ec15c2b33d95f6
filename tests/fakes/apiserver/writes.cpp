// Writes to the fake: create, update, patch (JSON, merge, strategic), delete
// with DeleteOptions, and the scale and resize subresources. Each change is
// recorded for watches.
#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "base/json_read.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/exec.hpp"
#include "fakes/apiserver/openapi.hpp"
#include "fakes/apiserver/patch.hpp"
#include "fakes/apiserver/pod_protobuf.hpp"
#include "fakes/apiserver/secrets.hpp"
#include "fakes/apiserver/workloads.hpp"

namespace tessaryn::fakes {

namespace {
constexpr std::string_view kNotFound = "the server could not find the requested resource";

// The parts of a request path. The group is empty for the core API, ns is absent when the path
// names no namespace, and the other fields mean something only when ok is true.
struct Target {
  std::string group, version;
  std::optional<std::string> ns;
  std::string plural, name, subresource;
  bool ok = false;
};

// [plural], [plural, name], [plural, name, sub], each optionally after [namespaces, ns].
Target parse_target(const std::vector<std::string>& segs) {
  Target t;
  std::size_t i = 0;
  if (segs.size() >= 2 && segs[0] == "api") {
    t.version = segs[1];
    i = 2;
  } else if (segs.size() >= 3 && segs[0] == "apis") {
    t.group = segs[1];
    t.version = segs[2];
    i = 3;
  } else {
    return t;
  }
  std::vector<std::string> rest(segs.begin() + static_cast<std::ptrdiff_t>(i), segs.end());
  // Needs three segments, so that namespaces/dev alone still names the Namespace object itself.
  // For apis/apps/v1/namespaces/dev/deployments/web/scale, ns becomes dev and what remains gives
  // plural deployments, name web and subresource scale.
  if (rest.size() >= 3 && rest[0] == "namespaces") {
    t.ns = rest[1];
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  if (rest.empty() || rest.size() > 3) return t;
  t.plural = rest[0];
  if (rest.size() >= 2) t.name = rest[1];
  if (rest.size() == 3) t.subresource = rest[2];
  t.ok = true;
  return t;
}

// Cuts off parameters: "application/json; charset=utf-8" becomes "application/json". The lookup
// uses the lower-case header name, and a request without the header gives an empty string.
std::string media_type(const Incoming& in) {
  auto it = in.headers.find("content-type");
  if (it == in.headers.end()) return {};
  std::string v = it->second;
  if (auto semi = v.find(';'); semi != std::string::npos) v.resize(semi);
  return v;
}

// Gives an empty string when v is not an object, the key is missing or its value is not a string,
// so callers treat absent and empty alike.
std::string text(const json::value& v, std::string_view key) {
  const json::value* m = v.is_object() ? v.get_object().if_contains(key) : nullptr;
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

// Replaces a missing or mistyped metadata with an empty object. The reference points into o and
// may be invalidated when a key is added to o.
json::object& metadata_of(json::object& o) {
  auto& m = o["metadata"];
  if (!m.is_object()) m = json::object{};
  return m.as_object();
}

// Strategic merge is served for the built-in kinds only, as a real server does.
bool is_builtin(const Target& t) {
  // A catalogue of its own, apart from the handler's catalogue_, which also takes in types from
  // definitions; those therefore do not count as built in.
  static const Catalogue builtin = Catalogue::builtin();
  return builtin.by_plural(t.group, t.version, t.plural) != nullptr;
}

bool has_subresource(const ResourceType& type, std::string_view sub) {
  return std::find(type.subresources.begin(), type.subresources.end(), sub) != type.subresources.end();
}

// The namespaces every cluster starts with, whether or not their objects were loaded.
bool is_secret(const ResourceType& type) { return type.group.empty() && type.kind == "Secret"; }

bool builtin_namespace(const std::string& ns) {
  return ns == "default" || ns == "kube-system" || ns == "kube-public" || ns == "kube-node-lease";
}

bool is_pod_create(const std::string& method, const Target& t) {
  return method == "POST" && t.group.empty() && t.plural == "pods" && t.name.empty();
}

// Bodies the fake does not decode: protobuf is answered 415, except a Pod
// create (read by pod_from_protobuf), the DeleteOptions of a DELETE and an
// Eviction, whose target is in the path.
std::optional<Reply> refuse_undecodable(const std::string& method, const Target& t, const std::string& media) {
  if (media != "application/vnd.kubernetes.protobuf") return std::nullopt;
  // These three get through here because write() either decodes their body or does without it.
  if (method == "DELETE" || (method == "POST" && t.subresource == "eviction") || is_pod_create(method, t))
    return std::nullopt;
  return status_reply(415, "the body of the request was in an unknown format - this server serves only JSON: "
                           "accepted media types include: application/json, application/json-patch+json, "
                           "application/merge-patch+json, application/strategic-merge-patch+json");
}

// With fieldValidation=Strict, a field the kind's schema does not know is refused.
std::optional<Reply> refuse_unknown_fields(const std::map<std::string, std::string>& query, const ResourceType& type,
                                           const json::object& object) {
  auto it = query.find("fieldValidation");
  // Without the parameter, or with any value but Strict, unknown fields pass without notice.
  if (it == query.end() || it->second != "Strict") return std::nullopt;
  std::string field = unknown_field(type, object);
  if (field.empty()) return std::nullopt;
  return status_reply(400, fmt::format("{0} in version \"{1}\" cannot be handled as a {0}: strict decoding error: "
                                       "unknown field \"{2}\"",
                                       type.kind, type.version, field));
}

Reply created(const json::object& o, unsigned status) {
  Reply r = json_reply(o);
  r.status = status;
  return r;
}

// Builds the Scale view of a workload. Spec and status both report spec.replicas, so the object
// appears to have reached its wanted size at once; a missing or non-numeric count reads as 0.
json::object scale_of(const ResourceType& type, const json::object& o) {
  const json::value& meta = o.at("metadata");
  json::object scale_meta{{"name", text(meta, "name")},
                          {"uid", text(meta, "uid")},
                          {"resourceVersion", text(meta, "resourceVersion")}};
  if (type.namespaced) scale_meta["namespace"] = text(meta, "namespace");
  json::value replicas = std::int64_t{0};
  if (auto* spec = o.if_contains("spec"); spec && spec->is_object())
    if (auto* r = spec->get_object().if_contains("replicas"); r && r->is_number()) replicas = *r;
  return {{"kind", "Scale"},
          {"apiVersion", "autoscaling/v1"},
          {"metadata", std::move(scale_meta)},
          {"spec", json::object{{"replicas", replicas}}},
          {"status", json::object{{"replicas", replicas}}}};
}

// The patched object, or a failure reply.
std::variant<json::value, Reply> patched(const json::object& current, const std::string& media, const std::string& body,
                                         bool builtin) {
  json::error_code ec;
  json::value patch = read_json(body, ec);
  if (ec) return status_reply(400, fmt::format("error decoding patch: {}", ec.message()));
  // The patch works on a copy, so one that fails halfway leaves the stored object as it was.
  json::value doc = current;
  if (media == "application/json-patch+json") {
    std::string error = apply_json_patch(doc, patch);
    if (!error.empty()) return status_reply(422, error);
    return doc;
  }
  if (media == "application/merge-patch+json") return merge_patch(std::move(doc), patch);
  if (media == "application/strategic-merge-patch+json") {
    // Custom types get 415 here, which tells a client to fall back to another patch format.
    if (!builtin) return status_reply(415, "the body of the request was in an unknown format - accepted media types include: application/json-patch+json, application/merge-patch+json, application/apply-patch+yaml");
    return strategic_merge_patch(std::move(doc), patch);
  }
  return status_reply(415, fmt::format("the body of the request was in an unknown format - accepted media types include: application/json-patch+json, application/merge-patch+json, application/apply-patch+yaml, application/strategic-merge-patch+json; got {}", media));
}

// What a patch may not change: the identity the server gave the object.
void keep_identity(const json::object& before, json::object& after, const ResourceType& type) {
  const json::value& old_meta = before.at("metadata");
  auto& meta = metadata_of(after);
  for (const char* key : {"name", "namespace", "uid", "creationTimestamp"})
    if (auto* v = old_meta.get_object().if_contains(key)) meta[key] = *v;
  after["apiVersion"] = type.api_version();
  after["kind"] = type.kind;
}
}  // namespace

// Adds one catalogue entry for each served version of a definition, after which requests for the
// new type find it. Objects of another kind are ignored, so write() can call this after every
// create. Incomplete definitions are passed over without an error.
void ApiHandler::register_definition(const json::object& definition) {
  if (text(definition, "kind") != "CustomResourceDefinition") return;
  const json::value* spec = definition.if_contains("spec");
  if (!spec || !spec->is_object()) return;
  const auto& s = spec->get_object();
  const json::value* names = s.if_contains("names");
  const json::value* versions = s.if_contains("versions");
  if (!names || !versions || !versions->is_array()) return;
  for (const auto& v : versions->get_array()) {
    // Only an explicit false leaves a version out; a missing "served" counts as true.
    if (const json::value* served = v.is_object() ? v.get_object().if_contains("served") : nullptr;
        served && served->is_bool() && !served->get_bool())
      continue;
    ResourceType t;
    t.group = text(*spec, "group");
    t.version = text(v, "name");
    t.kind = text(*names, "kind");
    t.plural = text(*names, "plural");
    // Anything but "Cluster", a missing scope included, makes the type namespaced.
    t.namespaced = text(*spec, "scope") != "Cluster";
    if (const json::value* sub = v.get_object().if_contains("subresources"); sub && sub->is_object()) {
      if (sub->get_object().contains("status")) t.subresources.push_back("status");
      if (sub->get_object().contains("scale")) t.subresources.push_back("scale");
    }
    if (t.group.empty() || t.version.empty() || t.kind.empty() || t.plural.empty()) continue;
    catalogue_.add(std::move(t));
  }
}

// Checks that the pod exists, then the body, then the budgets, and removes or marks the pod last,
// so a refused eviction changes nothing. With opaque_body the body is not read, and the eviction
// is treated as one without a zero grace period.
Reply ApiHandler::evict(const ResourceType& pods, const std::string& ns, const std::string& name, const Incoming& in,
                        bool opaque_body) {
  const json::object* pod = store_.get(pods, ns, name);
  if (!pod) return status_reply(404, fmt::format("pods \"{}\" not found", name), name, "pods");
  bool immediate = false;
  if (!opaque_body && !in.body.empty()) {
    json::error_code ec;
    json::value body = json::parse(in.body, ec);
    if (ec || !body.is_object() || text(body, "kind") != "Eviction")
      return status_reply(400, "the body of the request is not an Eviction");
    // Only a numeric 0 asks for removal at once; any other grace period, or none, takes the
    // graceful path.
    if (const json::value* options = body.get_object().if_contains("deleteOptions"); options && options->is_object())
      if (const json::value* grace = options->get_object().if_contains("gracePeriodSeconds"))
        immediate = grace->is_number() && grace->to_number<double>() == 0;
  }
  // A pod already on its way out is no longer counted as healthy, so evicting it again costs the
  // budgets nothing and they are not asked.
  if (!is_terminating(*pod)) {
    ListQuery in_namespace;
    in_namespace.ns = ns;
    ListResult budgets, pods_here;
    std::string error;
    // The result of by_kind is dereferenced unchecked, so the catalogue must contain
    // PodDisruptionBudget even in tests that store none.
    store_.list(*catalogue_.by_kind("policy/v1", "PodDisruptionBudget"), in_namespace, budgets, error);
    // The lists hold pointers into the store, valid until it changes; they are used up before
    // anything is removed below.
    store_.list(pods, in_namespace, pods_here, error);
    for (const json::object* budget : budgets.items) {
      const json::value* spec = budget->if_contains("spec");
      const json::value* selector = spec && spec->is_object() ? spec->get_object().if_contains("selector") : nullptr;
      const json::value* labels = pod->at("metadata").get_object().if_contains("labels");
      // Just budgets that select this pod have a say, and the first one without room refuses. A
      // pod without labels is matched as if it had an empty set.
      if (selector_selects(selector, labels && labels->is_object() ? labels->get_object() : json::object{}) &&
          !budget_allows_disruption(*budget, pods_here.items))
        return status_reply(429, "Cannot evict pod as it would violate the pod's disruption budget.");
    }
  }
  // Zero grace also removes a pod that is already terminating. Without it such a pod is left as it
  // is, and the answer is still a success.
  if (immediate) {
    discard(pods, ns, name);
  } else if (!is_terminating(*pod)) {
    begin_graceful_deletion(pods, *pod);
  }
  return created(json::object{{"kind", "Status"}, {"apiVersion", "v1"}, {"metadata", json::object{}}, {"status", "Success"}},
                 201);
}

// Handles each changing request in the same order: resolve the path and type, refuse bodies that
// cannot be read, then branch on the method. POST works on a collection or an eviction; everything
// after it needs an existing named object. DELETE and PUT return from their own branches, and
// whatever is left is treated as a PATCH. Checks come before commit(), so a refused request stores
// nothing.
Reply ApiHandler::write(const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& query, const Incoming& in) {
  Target t = parse_target(split_path(path));
  if (!t.ok) return status_reply(404, std::string(kNotFound));
  const ResourceType* type = catalogue_.by_plural(t.group, t.version, t.plural);
  // A namespace in the path of a cluster-scoped type is answered like an unknown type.
  if (!type || (t.ns && !type->namespaced)) return status_reply(404, std::string(kNotFound));
  // The name used in messages: "pods" for the core group, "deployments.apps" for others.
  std::string resource = t.group.empty() ? t.plural : t.plural + "." + t.group;
  std::string ns = t.ns.value_or("");
  std::string media = media_type(in);
  if (auto refused = refuse_undecodable(method, t, media)) return *refused;
  bool opaque_body = media == "application/vnd.kubernetes.protobuf";

  if (method == "POST") {
    // Tested before the name check below, as an eviction is the one POST that goes to a named
    // object.
    if (t.subresource == "eviction" && type->kind == "Pod" && t.group.empty() && t.ns)
      return evict(*type, ns, t.name, in, opaque_body);
    if (!t.name.empty()) return status_reply(405, fmt::format("POST is not supported on {} objects", resource));
    if (type->namespaced && !t.ns)
      return status_reply(405, fmt::format("the server does not allow this method on the requested resource"));
    json::error_code ec;
    json::value body;
    if (opaque_body) {
      auto pod = pod_from_protobuf(in.body);
      if (!pod) return status_reply(400, "the body of the request is not a protobuf v1 Pod");
      body = std::move(*pod);
    } else {
      // The protobuf branch leaves ec clear, so the shared check after it applies to both ways of
      // reading the body.
      body = read_json(in.body, ec);
    }
    if (ec || !body.is_object()) return status_reply(400, "the object provided is not a JSON object");
    auto& o = body.as_object();
    // Both must be present and match the type from the path; an object that leaves out its kind is
    // refused as well.
    if (text(o, "kind") != type->kind || text(o, "apiVersion") != type->api_version())
      return status_reply(400, fmt::format("the API version in the data ({}) does not match the expected API version ({})",
                                           text(o, "apiVersion"), type->api_version()));
    if (auto refused = refuse_unknown_fields(query, *type, o)) return *refused;
    auto& meta = metadata_of(o);
    std::string name = text(meta, "name");
    if (name.empty()) return status_reply(422, fmt::format("{} \"\" is invalid: metadata.name: Required value", type->kind));
    if (type->namespaced) {
      std::string given = text(meta, "namespace");
      // A namespace left out of the body is filled in from the path; a different one is an error
      // and is not overwritten.
      if (!given.empty() && given != ns)
        return status_reply(400, "the namespace of the provided object does not match the namespace sent on the request");
      meta["namespace"] = ns;
    }
    // Built-in namespaces are accepted without an object, so tests can write to "default" with an
    // empty store.
    if (type->namespaced && !builtin_namespace(ns) && !store_.get(*catalogue_.by_kind("v1", "Namespace"), "", ns))
      return status_reply(404, fmt::format("namespaces \"{}\" not found", ns), ns, "namespaces");
    if (store_.get(*type, ns, name))
      return status_reply(409, fmt::format("{} \"{}\" already exists", resource, name), name, t.plural,
                          "AlreadyExists");
    // Dropped so that the store fills in fresh values; an object exported from elsewhere can then
    // be created without carrying its old identity along.
    meta.erase("uid");
    meta.erase("resourceVersion");
    meta.erase("creationTimestamp");
    // Runs after the name has been checked, which label_new_job reads without testing for it.
    if (type->kind == "Job" && type->group == "batch")
      if (auto refused = label_new_job(o)) return status_reply(422, *refused, name, t.plural, "Invalid");
    // A pod that comes with a phase keeps its status, which lets a test create one in a chosen
    // state. From here on meta is not used, since adding "status" may move the members of o.
    if (type->kind == "Pod" && t.group.empty() && !has_phase(o)) o["status"] = running_pod_status(o);
    // The null argument says that there is no earlier object to compare with.
    if (is_secret(*type))
      if (auto refused = apply_secret_rules(nullptr, o)) return *refused;
    const json::object& stored = commit(*type, std::move(o));
    // Takes effect before the reply, so a client can use the new type as soon as its definition is
    // created.
    register_definition(stored);
    return created(stored, 201);
  }

  if (t.name.empty()) return status_reply(405, fmt::format("{} is not supported on the collection of {}", method, resource));
  // Points into the store, so it is read before the object is replaced or removed.
  const json::object* current = store_.get(*type, ns, t.name);
  if (!current) return status_reply(404, fmt::format("{} \"{}\" not found", resource, t.name), t.name, t.plural);

  if (method == "DELETE") {
    if (!t.subresource.empty()) return status_reply(405, "DELETE is not supported on a subresource");
    // Stays null for an empty or protobuf body; text() then gives an empty policy, and the grace
    // period counts as not given.
    json::value options;
    if (!in.body.empty() && !opaque_body) {
      json::error_code ec;
      options = read_json(in.body, ec);
      if (ec || !options.is_object()) return status_reply(400, "the DeleteOptions are not a JSON object");
    }
    std::string policy = text(options, "propagationPolicy");
    // The policy is checked for spelling but has no further effect in this function.
    if (!policy.empty() && policy != "Orphan" && policy != "Background" && policy != "Foreground")
      return status_reply(400, fmt::format("propagationPolicy {} is not one of Orphan, Background, Foreground", policy));
    bool immediate = true;
    // A grace period in the options decides for any type: 0 removes at once, while 30 or a value
    // that is no number does not. Without one, pods go gracefully and everything else at once.
    if (const json::value* grace = options.is_object() ? options.get_object().if_contains("gracePeriodSeconds") : nullptr)
      immediate = grace->is_number() && grace->to_number<double>() == 0;
    else
      immediate = type->kind != "Pod";
    if (!immediate) {
      // A pod without a zero grace period stays, marked for deletion, until its span has passed.
      if (current->at("metadata").get_object().contains("deletionTimestamp")) return json_reply(*current);
      return json_reply(begin_graceful_deletion(*type, *current));
    }
    // Collected before discard, while current still points at a stored object.
    json::object details{{"name", t.name}, {"kind", t.plural}, {"uid", text(current->at("metadata"), "uid")}};
    if (!t.group.empty()) details["group"] = t.group;
    discard(*type, ns, t.name);
    return json_reply(json::object{{"kind", "Status"},
                                   {"apiVersion", "v1"},
                                   {"metadata", json::object{}},
                                   {"status", "Success"},
                                   {"details", std::move(details)}});
  }

  if (method == "PUT") {
    if (!t.subresource.empty()) return status_reply(404, std::string(kNotFound));
    json::error_code ec;
    json::value body = read_json(in.body, ec);
    if (ec || !body.is_object()) return status_reply(400, "the object provided is not a JSON object");
    auto& o = body.as_object();
    if (auto refused = refuse_unknown_fields(query, *type, o)) return *refused;
    auto& meta = metadata_of(o);
    if (text(meta, "name") != t.name)
      return status_reply(400, "the name of the object does not match the name on the URL");
    std::string rv = text(meta, "resourceVersion");
    // Optimistic locking: if a client read version 1005 and the object is now at 1007, the update
    // gets 409. A body without a resourceVersion skips the check and overwrites.
    if (!rv.empty() && rv != text(current->at("metadata"), "resourceVersion"))
      return status_reply(409, fmt::format("Operation cannot be fulfilled on {} \"{}\": the object has been modified; "
                                           "please apply your changes to the latest version and try again",
                                           resource, t.name),
                          t.name, t.plural);
    // Comes after the name and version checks, which have to see what the client sent.
    keep_identity(*current, o, *type);
    if (is_secret(*type))
      if (auto refused = apply_secret_rules(current, o)) return *refused;
    return json_reply(commit(*type, std::move(o)));
  }

  // PATCH
  if (t.subresource == "scale") {
    if (!has_subresource(*type, "scale")) return status_reply(404, std::string(kNotFound));
    // The patch is applied to the Scale view, not to the workload. That view is a built-in kind
    // whatever the type behind it, so strategic merge is allowed for custom types too.
    auto result = patched(scale_of(*type, *current), media, in.body, true);
    if (auto* r = std::get_if<Reply>(&result)) return *r;
    const json::value& scale = std::get<json::value>(result);
    // A patch that removes the replicas, or the whole spec, scales to 0.
    json::value replicas = std::int64_t{0};
    if (auto* spec = scale.is_object() ? scale.get_object().if_contains("spec") : nullptr; spec && spec->is_object())
      if (auto* r = spec->get_object().if_contains("replicas")) replicas = *r;
    // A fraction such as 1.5, a string or a null is refused here, before the object is copied.
    if (!replicas.is_int64() && !replicas.is_uint64())
      return status_reply(422, "Scale.spec.replicas: Invalid value: must be an integer");
    // The replica count is the one thing carried over from the patched Scale; changes to its
    // metadata or status are dropped.
    json::object o = *current;
    auto& spec = o["spec"];
    if (!spec.is_object()) spec = json::object{};
    spec.as_object()["replicas"] = replicas;
    return json_reply(scale_of(*type, commit(*type, std::move(o))));
  }
  if (t.subresource == "resize") {
    // Resize is for core pods. After the media type check it shares the ordinary patch path below,
    // so the patch applies to the whole Pod.
    if (type->kind != "Pod" || !t.group.empty()) return status_reply(404, std::string(kNotFound));
    if (media != "application/strategic-merge-patch+json" && media != "application/merge-patch+json" &&
        media != "application/json-patch+json")
      return status_reply(415, "the body of the request was in an unknown format");
  } else if (!t.subresource.empty()) {
    return status_reply(404, std::string(kNotFound));
  }
  auto result = patched(*current, media, in.body, is_builtin(t));
  if (auto* r = std::get_if<Reply>(&result)) return *r;
  json::value& after = std::get<json::value>(result);
  // A merge patch that is not itself an object replaces the whole document, so the result may be a
  // plain value.
  if (!after.is_object()) return status_reply(422, "the patched object is not a JSON object");
  // Strict validation looks at the patched result and not at the patch, so an unknown field that
  // was already stored is refused as well.
  if (auto refused = refuse_unknown_fields(query, *type, after.as_object())) return *refused;
  keep_identity(*current, after.as_object(), *type);
  // The rules get the stored Secret next to the patched one, as they do for PUT, and can still
  // refuse before anything is committed.
  if (is_secret(*type) && t.subresource.empty())
    if (auto refused = apply_secret_rules(current, after.as_object())) return *refused;
  return json_reply(commit(*type, std::move(after.as_object())));
}

}  // namespace tessaryn::fakes
