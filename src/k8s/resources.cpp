/*
 * Serves the commands that list, read, create, patch, scale, resize and delete Kubernetes objects.
 * Apart from the CRD list and the pod resize, whose paths are written out here, a command resolves
 * apiVersion and kind to a served resource, builds its path from that and sends its request there.
 * Lists flow item by item into a sink that collects, writes or groups them, and reading one object
 * is a list narrowed to its name. Helpers that return Expected leave the decision to the caller;
 * the commands turn an error into a thrown CommandFailure.
 */
#include "k8s/resources.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "command/args.hpp"
#include "k8s/client.hpp"
#include "k8s/crd.hpp"
#include "k8s/helm_release.hpp"
#include "k8s/patch_body.hpp"
#include "k8s/virtual_kinds.hpp"
#include "platform/kube/paths.hpp"
#include "platform/yaml/yaml_json.hpp"
#include "base/logging.hpp"
#include "preferences.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {
constexpr std::string_view kCrdTarget = "tessaryn::k8s::crd";
constexpr std::size_t kFieldManagerLimit = 128;

// The content type tells the API server how to read a patch body: a merge patch replaces lists
// whole, a strategic one can merge them by key, and a JSON patch is a list of operations.
constexpr std::string_view kMergePatch = "application/merge-patch+json";
constexpr std::string_view kJsonPatch = "application/json-patch+json";
constexpr std::string_view kStrategicPatch = "application/strategic-merge-patch+json";

CommandError kube_error(const FailurePtr& f) { return command_error_from_kube_error(*f); }

// Dresses a refusal made on this side as a Kube failure, so that it takes the same conversion as
// the errors a request returns.
CommandError client_refusal(std::string message) {
  return command_error_from_kube_error(*make_failure(FailureKind::Kube, std::move(message)));
}

// Throws when no state is set, so callers can use the reference without a test of their own.
TessarynState& state_of(const Invoke& inv) {
  if (!inv.app->state) throw CommandFailure(CommandError{0, "state not managed", true});
  return *inv.app->state;
}

// The bridge from helpers that return errors to commands that throw them: the value is moved out,
// or its error leaves as a CommandFailure.
template <class T>
T value_or_throw(Expected<T, CommandError> e) {
  if (!e) throw CommandFailure(std::move(e.error()));
  return std::move(*e);
}

// For the commands that need nothing from the handle but its client; the rest of it goes when this
// returns.
asio::awaitable<kube::ApiClient> client_for(TessarynState& state, const std::string& context) {
  auto handle = co_await get_client(state, context);
  if (!handle) throw CommandFailure(std::move(handle.error()));
  co_return std::move(handle->client);
}

// The checks the client makes before any write leaves.
void check_field_manager(const std::string& manager) {
  // size() counts bytes, not characters, so a two-byte UTF-8 letter counts twice. 128 bytes pass,
  // 129 are refused.
  if (manager.size() > kFieldManagerLimit)
    throw CommandFailure(client_refusal(
        fmt::format("fieldManager may not be longer than {} bytes, got {}", kFieldManagerLimit, manager.size())));
}

// An empty name has to be caught here, because object_path would turn it into the path of the
// whole collection.
void check_write(const std::string& name, const std::string& manager) {
  if (name.empty()) throw CommandFailure(client_refusal("resource name may not be empty"));
  check_field_manager(manager);
}

// The one way patches leave, for plain patches, scaling and pod resizes alike. The failure is
// returned as it came, so the caller decides how to report it.
asio::awaitable<Expected<json::value, FailurePtr>> send_patch(const kube::ApiClient& client, std::string path,
                                                              std::string manager, std::string_view content_type,
                                                              std::string body) {
  kube::ApiRequest r;
  r.method = "PATCH";
  r.path = std::move(path);
  r.query.emplace_back("fieldManager", std::move(manager));
  r.content_type = std::string(content_type);
  r.body = std::move(body);
  co_return co_await client.request(std::move(r));
}

// For a request that succeeded but whose answer has the wrong shape. By then the server has
// already accepted the change, so this speaks of the answer and not of the write.
FailurePtr unreadable(std::string what) {
  return make_failure(FailureKind::Kube, fmt::format("error decoding response body: {}", what));
}

// Missing, of another type, or asked of something that is no object: all give the empty string, so
// callers can compare the result directly.
std::string string_member(const json::value& v, std::string_view key) {
  const json::value* m = v.is_object() ? v.get_object().if_contains(key) : nullptr;
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}
}  // namespace

std::string name_field_selector(std::string_view name) {
  std::string out = "metadata.name=";
  for (char c : name) {
    // Comma and equals sign are syntax in a field selector, and the backslash escapes them. The
    // name "a,b=c" becomes metadata.name=a\,b\=c and stays one requirement instead of splitting
    // into two.
    if (c == '\\' || c == ',' || c == '=') out += '\\';
    out += c;
  }
  return out;
}

Expected<std::string, CommandError> object_path(const ResolvedResource& r, const std::string& ns,
                                                const std::string& name, const std::string& subresource) {
  // Filled by position, so the order matters: group, version, namespace, plural, name,
  // subresource. With an empty name the path is that of the collection, which lists and creates
  // use.
  kube::ResourcePath p{r.group, r.version, ns, r.plural, name, subresource};
  auto path = kube::resource_path(p);
  if (!path) return unexpected(kube_error(path.error()));
  return std::move(*path);
}

// The body of a DELETE, put together by hand. The propagation policy is always written last, so
// the comma after the grace period never dangles: force without orphan gives
// {"gracePeriodSeconds":0,"propagationPolicy":"Background"}. Orphan leaves dependents in place;
// Background lets the cluster remove them after the owner.
std::string delete_options(bool force, bool orphan) {
  std::string out = "{";
  if (force) out += "\"gracePeriodSeconds\":0,";
  out += orphan ? "\"propagationPolicy\":\"Orphan\"}" : "\"propagationPolicy\":\"Background\"}";
  return out;
}

namespace {
// What one list asks the API server for, and what is done with its items.
struct ListRequest {
  kube::ApiClient client;
  std::string path;
  kube::Query query;
  // Null means that the items are passed on as the server sent them.
  ObjectConverter converter = nullptr;
  bool releases = false;  // Helm releases, collapsed to their newest revision
};

// Prepares a list without sending it, so that the value form and the text form share the same
// selectors, path and converter.
asio::awaitable<Expected<ListRequest, CommandError>> list_request(std::string context, std::string field_selector,
                                                                  std::string label_selector, TessarynState& state,
                                                                  std::string api_version, std::string kind,
                                                                  std::string ns) {
  // Tested on the names the page used, because the lookup below may exchange them for the kind
  // that is really served.
  bool releases = api_version == "helm/v1" && kind == "Release";
  if (releases) {
    auto sel = helm_release_selectors(field_selector, label_selector);
    field_selector = std::move(sel.field_selector);
    label_selector = std::move(sel.label_selector);
  }
  // From here on served names what the API server is asked for, and its converter turns those
  // items into what the page asked for.
  ServedKind served = resolve_virtual_kind(api_version, kind);
  auto handle = co_await get_client(state, context);
  if (!handle) co_return unexpected(std::move(handle.error()));
  kube::ApiClient client = std::move(handle->client);
  // Dropped ahead of the await that follows; only the client taken out above is still needed.
  handle->cached.reset();
  auto resolved = co_await resolve_api_resource(state, client, context, served.api_version, served.kind);
  if (!resolved) co_return unexpected(std::move(resolved.error()));
  // No name is given, so this is the collection's path; a wanted name travels in the field
  // selector instead.
  auto path = object_path(*resolved, ns);
  if (!path) co_return unexpected(std::move(path.error()));
  ListRequest out{std::move(client), std::move(*path), {}, served.converter, releases};
  out.query.emplace_back("fieldSelector", std::move(field_selector));
  out.query.emplace_back("labelSelector", std::move(label_selector));
  co_return out;
}

// The items as values; converted as they arrive unless they wait for the
// collapse of Helm releases, which converts them itself.
class CollectItems : public kube::ListItemSink {
 public:
  explicit CollectItems(ObjectConverter convert) : convert_(convert) {}
  void item(json::value v) override { items.push_back(convert_ ? convert_(std::move(v)) : std::move(v)); }
  // A list that begins anew delivers its items again, so the earlier ones must go or they would
  // appear twice.
  void restart() override { release_all(); }
  void release_all() {
    for (auto& v : items) release_json(std::move(v));
    items.clear();
  }
  std::vector<json::value> items;

 private:
  ObjectConverter convert_;
};

// The items written as the JSON text of an array as they arrive; each is
// dropped once written.
class WriteItems : public kube::ListItemSink {
 public:
  explicit WriteItems(ObjectConverter convert) : convert_(convert) {}
  // (With room for the message that carries the text to the page.)
  void expect(std::size_t bytes) override { text_.reserve(bytes + 64); }
  // The empty text doubles as the mark of the first item, which gets '[' where later ones get ','.
  // Items 1 and 2 leave "[1,2", and finish adds the closing bracket.
  void item(json::value v) override {
    if (convert_) v = convert_(std::move(v));
    text_ += text_.empty() ? '[' : ',';
    text_ += write_json(v);
    release_json(std::move(v));
  }
  // Clearing the text also restores the first-item mark, so the array opens afresh.
  void restart() override { text_.clear(); }
  // Callable only on an expiring sink, because it moves the text out. A list without items never
  // wrote its '[', so both brackets come from here.
  std::string finish() && {
    text_ += text_.empty() ? "[]" : "]";
    return std::move(text_);
  }

 private:
  ObjectConverter convert_;
  std::string text_;
};

// Every object of the list as a value, converted (Helm releases collapsed).
asio::awaitable<Expected<std::vector<json::value>, CommandError>> collected(ListRequest& list,
                                                                            const std::string& context) {
  CollectItems sink(list.releases ? nullptr : list.converter);
  // list_items returns a failure, or null when the list is complete. A list that breaks off is
  // given up as a whole, never returned in part.
  if (auto f = co_await list.client.list_items(list.path, list.query, sink)) {
    sink.release_all();
    co_return unexpected(kube_error(f));
  }
  if (list.releases) co_return collapse_helm_releases(std::move(sink.items), context, list.converter);
  co_return std::move(sink.items);
}
}  // namespace

asio::awaitable<Expected<json::array, CommandError>> list_objects(std::string context, std::string field_selector,
                                                                  std::string label_selector, TessarynState& state,
                                                                  std::string api_version, std::string kind,
                                                                  std::string ns) {
  // The context is copied here while the other arguments are moved, because collected still needs
  // it afterwards.
  auto list = co_await list_request(context, std::move(field_selector), std::move(label_selector), state,
                                    std::move(api_version), std::move(kind), std::move(ns));
  if (!list) co_return unexpected(std::move(list.error()));
  auto objects = co_await collected(*list, context);
  if (!objects) co_return unexpected(std::move(objects.error()));
  json::array out;
  out.reserve(objects->size());
  for (auto& o : *objects) out.push_back(std::move(o));
  co_return Expected<json::array, CommandError>(std::move(out));
}

// Gives the list as JSON text. Each object is written and dropped as it arrives, so a long list
// need not sit in memory as values; only Helm releases take the detour through a collected vector.
asio::awaitable<Expected<std::string, CommandError>> list_objects_text(std::string context, std::string field_selector,
                                                                       std::string label_selector,
                                                                       TessarynState& state, std::string api_version,
                                                                       std::string kind, std::string ns) {
  auto list = co_await list_request(context, std::move(field_selector), std::move(label_selector), state,
                                    std::move(api_version), std::move(kind), std::move(ns));
  if (!list) co_return unexpected(std::move(list.error()));
  if (list->releases) {
    // The collapse needs every revision before it keeps one.
    auto objects = co_await collected(*list, context);
    if (!objects) co_return unexpected(std::move(objects.error()));
    // No converter this time: the collapse has already converted what it kept, and a second pass
    // would be fed its own output.
    WriteItems text(nullptr);
    for (auto& o : *objects) text.item(std::move(o));
    co_return std::move(text).finish();
  }
  WriteItems sink(list->converter);
  // Text written before a failure goes with the sink, so the caller sees either a whole array or
  // the error.
  if (auto f = co_await list->client.list_items(list->path, list->query, sink)) co_return unexpected(kube_error(f));
  co_return std::move(sink).finish();
}

namespace {
// The definitions grouped as they arrive; each is dropped once its entry is made.
class CrdGroups : public kube::ListItemSink {
 public:
  void item(json::value definition) override {
    add_crd(groups, definition);
    ++definitions;
    release_json(std::move(definition));
  }
  // Groups and count are reset together; otherwise the count would include definitions from the
  // abandoned pass.
  void restart() override {
    groups.clear();
    definitions = 0;
  }
  json::object groups;
  std::size_t definitions = 0;
};
}  // namespace

// The definitions have a fixed path in the apiextensions API, so no kind has to be resolved first.
// The sink keeps just the grouped entries; the number of definitions serves the log line.
asio::awaitable<Expected<json::object, CommandError>> list_crd_groups(std::string context, TessarynState& state) {
  auto handle = co_await get_client(state, context);
  if (!handle) co_return unexpected(std::move(handle.error()));
  kube::ApiClient client = std::move(handle->client);
  handle->cached.reset();
  CrdGroups sink;
  if (auto f = co_await client.list_items("/apis/apiextensions.k8s.io/v1/customresourcedefinitions", {}, sink))
    co_return unexpected(kube_error(f));
  logging::debug(kCrdTarget, "Found {} CRDs in {} groups", sink.definitions, sink.groups.size());
  co_return Expected<json::object, CommandError>(std::move(sink.groups));
}

asio::awaitable<void> cmd_list_resources(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto field_selector = arg<std::string>(inv, "fieldSelector");
  auto label_selector = arg<std::string>(inv, "labelSelector");
  auto ns = arg<std::string>(inv, "namespace");
  auto text = value_or_throw(co_await list_objects_text(std::move(context), std::move(field_selector),
                                                        std::move(label_selector), state_of(inv),
                                                        std::move(api_version), std::move(kind), std::move(ns)));
  // The text is already JSON and goes out as it is, without being parsed into values again.
  inv.resolver.resolve_text(std::move(text));
}

// Reads one object through the list path, so that Helm releases and other converted kinds look the
// same here as in a list.
asio::awaitable<void> cmd_get_resource(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto list = value_or_throw(
      co_await list_objects(context, name_field_selector(name), "", state_of(inv), api_version, kind, ns));
  // A list that matches nothing is a success for the API server, so the 404 for a missing object
  // has to be made here.
  if (list.empty())
    throw CommandFailure(CommandError{404, fmt::format("Resource {}/{} ({}) not found", ns, name, kind), false});
  inv.resolver.resolve(std::move(list.front()));
}

asio::awaitable<void> cmd_list_crds(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto groups = value_or_throw(co_await list_crd_groups(std::move(context), state_of(inv)));
  inv.resolver.resolve(std::move(groups));
}

asio::awaitable<void> cmd_create_resource(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto content = arg<std::string>(inv, "content");
  auto& state = state_of(inv);
  kube::ApiClient client = co_await client_for(state, context);
  auto resolved = value_or_throw(co_await resolve_api_resource(state, client, context, api_version, kind));
  // Scope and namespace must agree before anything is sent. A namespaced kind without a namespace
  // is refused here, a cluster-scoped kind with one just below.
  if (resolved.scope == ResourceScope::Namespaced && ns.empty())
    throw CommandFailure(
        CommandError{404, fmt::format("'{}' is a namespaced resource, but no namespace was provided.", kind), false});
  if (resolved.scope == ResourceScope::Cluster && !ns.empty())
    throw CommandFailure(CommandError{
        404,
        fmt::format("'{}' is a cluster-scoped resource and doesn't belong to a namespace, but namespace '{}' was provided.",
                    kind, ns),
        false});
  // Creation posts to the collection; the new object's name comes from the document, not from the
  // path.
  auto path = value_or_throw(object_path(resolved, ns));
  auto doc = yaml::parse_single_document(content);
  if (!doc.error.empty()) throw CommandFailure(CommandError{0, doc.error, true});
  // A list or a bare scalar is valid YAML too, but it cannot describe an object.
  if (!doc.value.is_object())
    throw CommandFailure(CommandError{0, "the document is not a mapping of an object's fields", true});
  std::string manager = field_manager(*inv.app);
  check_field_manager(manager);
  kube::ApiRequest r;
  r.method = "POST";
  r.path = std::move(path);
  r.query.emplace_back("fieldManager", std::move(manager));
  r.body = json::serialize(doc.value);
  auto answer = co_await client.request(std::move(r));
  if (!answer) {
    const Failure& f = *answer.error();
    // A 404 on a create has two meanings that the page must tell apart: the namespace is missing,
    // or the kind is not served. The details of the server's Status decide which.
    if (f.kind == FailureKind::Api && f.status_code == 404) {
      // A Status about the namespace: the kind is there, the namespace is not.
      if (f.status_details_kind == "namespaces")
        throw CommandFailure(CommandError{
            404,
            fmt::format("The namespace \"{}\" was not found on this cluster.",
                        f.status_details_name.empty() ? ns : f.status_details_name),
            false});
      // Any other 404 is put down to the collection's path, so the message names the kind and its
      // API version.
      throw CommandFailure(CommandError{404, not_found_on_cluster(kind, api_version), false});
    }
    throw CommandFailure(kube_error(answer.error()));
  }
  // Unlike the patch and delete commands, this answers with the object itself, as the server
  // stored it.
  inv.resolver.resolve(std::move(*answer));
}

asio::awaitable<void> cmd_patch_resource(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto body_text = arg<std::string>(inv, "body");
  auto strategy = arg<std::string>(inv, "strategy");
  auto& state = state_of(inv);
  kube::ApiClient client = co_await client_for(state, context);
  auto resolved = value_or_throw(co_await resolve_api_resource(state, client, context, api_version, kind));
  // Parsed ahead of the choice of strategy, so a body that cannot be read is reported before an
  // unknown strategy is.
  auto body = value_or_throw(parse_patch_body(body_text));
  std::string manager = field_manager(*inv.app);
  std::string_view content_type;
  std::string wire;
  if (strategy == "json") {
    // A JSON patch is read into operations first, so a malformed one is refused here and not by
    // the server. The other two strategies send the parsed body on as it is.
    auto ops = value_or_throw(read_json_patch(body));
    content_type = kJsonPatch;
    wire = write_sorted(ops);
  } else if (strategy == "merge" || strategy == "strategic") {
    content_type = strategy == "merge" ? kMergePatch : kStrategicPatch;
    wire = write_sorted(body);
  } else {
    throw CommandFailure(CommandError{400, fmt::format("Unsupported patch strategy: {}", strategy), false});
  }
  // The last check before the write. It must stay ahead of object_path, which accepts an empty
  // name.
  check_write(name, manager);
  auto path = value_or_throw(object_path(resolved, ns, name));
  auto answer = co_await send_patch(client, std::move(path), std::move(manager), content_type, std::move(wire));
  if (!answer) throw CommandFailure(kube_error(answer.error()));
  if (!answer->is_object()) throw CommandFailure(kube_error(unreadable("expected an object")));
  inv.resolver.resolve(nullptr);
}

asio::awaitable<void> cmd_delete_resource(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto force = arg<bool>(inv, "force");
  // An empty optional counts as false, which selects background deletion of the dependents.
  auto orphan = arg<std::optional<bool>>(inv, "orphan").value_or(false);
  auto& state = state_of(inv);
  kube::ApiClient client = co_await client_for(state, context);
  auto resolved = value_or_throw(co_await resolve_api_resource(state, client, context, api_version, kind));
  // Without this test an empty name would address the collection, and a DELETE there removes every
  // object in it.
  if (name.empty()) throw CommandFailure(client_refusal("resource name may not be empty"));
  kube::ApiRequest r;
  r.method = "DELETE";
  r.path = value_or_throw(object_path(resolved, ns, name));
  r.body = delete_options(force, orphan);
  auto answer = co_await client.request(std::move(r));
  if (!answer) {
    const Failure& f = *answer.error();
    // Already gone is what the caller wanted, so a 404 ends as success and a repeated delete does
    // no harm.
    if (f.kind == FailureKind::Api && f.status_code == 404) {
      inv.resolver.resolve(nullptr);
      co_return;
    }
    // The server's own code and message go to the page unchanged; only failures of other kinds
    // take the general conversion.
    if (f.kind == FailureKind::Api) throw CommandFailure(CommandError{f.status_code, f.status_message, false});
    throw CommandFailure(kube_error(answer.error()));
  }
  // A delete may answer with the object or with a Status; both are JSON objects, so this is as far
  // as the check can go.
  if (!answer->is_object()) throw CommandFailure(kube_error(unreadable("expected an object or a Status")));
  inv.resolver.resolve(nullptr);
}

// Changes the replica count through the scale subresource, which looks the same for every kind
// that serves it, so nothing here depends on the kind's own spec.
asio::awaitable<void> cmd_scale_resource(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto api_version = arg<std::string>(inv, "apiVersion");
  auto kind = arg<std::string>(inv, "kind");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto replicas = arg<std::uint32_t>(inv, "replicas");
  auto& state = state_of(inv);
  kube::ApiClient client = co_await client_for(state, context);
  auto resolved = value_or_throw(co_await resolve_api_resource(state, client, context, api_version, kind));
  // Doubled braces are literal ones to fmt: 3 replicas give {"spec":{"replicas":3}}.
  std::string patch = fmt::format("{{\"spec\":{{\"replicas\":{}}}}}", replicas);
  std::string manager = field_manager(*inv.app);
  check_write(name, manager);
  auto path = value_or_throw(object_path(resolved, ns, name, "scale"));
  auto answer = co_await send_patch(client, std::move(path), std::move(manager), kMergePatch, std::move(patch));
  if (!answer) throw CommandFailure(kube_error(answer.error()));
  // An answer that is no object reads as two empty strings and fails here as well, so no separate
  // test is needed.
  if (string_member(*answer, "apiVersion") != "autoscaling/v1" || string_member(*answer, "kind") != "Scale")
    throw CommandFailure(kube_error(unreadable("expected an autoscaling/v1 Scale")));
  inv.resolver.resolve(nullptr);
}

// Patches the resize subresource of a pod. Pods belong to the core v1 API, so the path is written
// out and no kind is resolved; name and manager are checked before the path is built.
asio::awaitable<void> cmd_patch_pod_resize(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto body_text = arg<std::string>(inv, "body");
  auto& state = state_of(inv);
  kube::ApiClient client = co_await client_for(state, context);
  auto body = value_or_throw(parse_patch_body(body_text));
  std::string manager = field_manager(*inv.app);
  check_write(name, manager);
  // The namespace segment stays even when empty: percent-encoding cannot
  // carry an empty segment, so it is written by hand.
  std::string_view tail_parts[] = {"pods", name, "resize"};
  // Joined segments start with a slash: for the pod "web" this is /pods/web/resize.
  auto tail = kube::join_segments({tail_parts[0], tail_parts[1], tail_parts[2]});
  if (!tail) throw CommandFailure(kube_error(tail.error()));
  std::string path = "/api/v1/namespaces/";
  if (!ns.empty()) {
    auto seg = kube::join_segments({ns});
    if (!seg) throw CommandFailure(kube_error(seg.error()));
    // The leading slash is cut off because the path already ends in one. The namespace "default"
    // gives /api/v1/namespaces/default/pods/web/resize.
    path += seg->substr(1);
  }
  path += *tail;
  // A strategic patch matches containers by name, so the body may list just those whose resources
  // change; a merge patch would replace the whole container list.
  auto answer = co_await send_patch(client, std::move(path), std::move(manager), kStrategicPatch, write_sorted(body));
  if (!answer) throw CommandFailure(kube_error(answer.error()));
  if (!answer->is_object()) throw CommandFailure(kube_error(unreadable("expected a Pod")));
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
