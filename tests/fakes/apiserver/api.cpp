/*
 * Answers the requests of a fake Kubernetes API server from state in memory. handle() takes
 * mutex_, identifies the caller, brings graceful deletions and churns up to date, and sends
 * control paths to control() and other authenticated requests past the faults to route(). route()
 * offers a request to the special handlers first, hands writes to write(), and serves reads from
 * the catalogue or, through resources(), from the store. The code below handle() relies on its
 * lock, which is why load() and seed() have _locked twins. Requests outside the control paths end
 * in the journal, which wakes wait_journal().
 */
#include "fakes/apiserver/api.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>

#include "base/json_read.hpp"
#include "base/text.hpp"
#include "fakes/apiserver/exec.hpp"
#include "fakes/apiserver/json_fields.hpp"
#include "fakes/apiserver/access_review.hpp"
#include "fakes/apiserver/openapi.hpp"
#include "fakes/apiserver/pod_logs.hpp"
#include "fakes/apiserver/portforward.hpp"
#include "fakes/apiserver/seed.hpp"
#include "fakes/apiserver/table.hpp"
#include "platform/net/encode.hpp"

namespace tessaryn::fakes {

namespace {
// Fallback for status_reply() when its caller passes no reason. One code can stand for several
// Kubernetes reasons, such as 409 for Conflict and AlreadyExists, so a caller that means another
// one has to name it.
std::string reason_of(unsigned code) {
  switch (code) {
    case 400: return "BadRequest";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 405: return "MethodNotAllowed";
    case 406: return "NotAcceptable";
    case 409: return "Conflict";
    case 410: return "Expired";
    case 415: return "UnsupportedMediaType";
    case 422: return "Invalid";
    case 429: return "TooManyRequests";
    case 500: return "InternalError";
    case 503: return "ServiceUnavailable";
    case 504: return "Timeout";
    default: return "Unknown";
  }
}


// EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero bytes,
// so the length is corrected by hand: "YTo=" decodes to 3 bytes, one '=' takes one off, and "a:"
// remains. Malformed input gives an empty string, which authenticate() then rejects for its
// missing colon.
std::string base64_decode(std::string_view in) {
  std::string out(in.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  if (n < 0) return {};
  size_t len = static_cast<size_t>(n);
  if (in.size() >= 1 && in.back() == '=') --len;
  if (in.size() >= 2 && in[in.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

// A key without '=' gets an empty value, and the last of several equal keys wins.
std::map<std::string, std::string> parse_query(std::string_view q) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < q.size()) {
    size_t amp = q.find('&', start);
    std::string_view item = q.substr(start, amp == std::string_view::npos ? q.npos : amp - start);
    auto eq = item.find('=');
    std::string key(item.substr(0, eq)), value(eq == std::string_view::npos ? "" : item.substr(eq + 1));
    // Plus signs turn into spaces before percent decoding; the other way round, an encoded plus
    // (%2B) would become a space too.
    for (auto* s : {&key, &value})
      for (auto& c : *s)
        if (c == '+') c = ' ';
    out[net::percent_decode(key)] = net::percent_decode(value);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

// One media range of an Accept header.
struct Media {
  std::string type;  // "application/json", "*/*"
  std::map<std::string, std::string> params;
};

// Keeps the ranges in the order the client wrote them. A q weight is merely stored among the
// params, so the callers below choose by position. An empty header passes the loop once without
// adding anything and then counts as application/json.
std::vector<Media> parse_accept(std::string_view accept) {
  std::vector<Media> out;
  size_t start = 0;
  while (start <= accept.size()) {
    size_t comma = accept.find(',', start);
    std::string_view item = trim_ascii(accept.substr(start, comma == std::string_view::npos ? accept.npos : comma - start));
    if (!item.empty()) {
      Media m;
      size_t semi = item.find(';');
      m.type = std::string(trim_ascii(item.substr(0, semi)));
      while (semi != std::string_view::npos) {
        size_t next = item.find(';', semi + 1);
        std::string_view p = trim_ascii(item.substr(semi + 1, next == std::string_view::npos ? item.npos : next - semi - 1));
        auto eq = p.find('=');
        if (eq != std::string_view::npos) m.params[std::string(trim_ascii(p.substr(0, eq)))] = std::string(trim_ascii(p.substr(eq + 1)));
        semi = next;
      }
      out.push_back(std::move(m));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (out.empty()) out.push_back({"application/json", {}});
  return out;
}

// The wildcards count as JSON, so a client that accepts anything gets a JSON answer.
bool json_like(const Media& m) { return m.type == "application/json" || m.type == "*/*" || m.type == "application/*"; }

// What a list or object answer is rendered as.
struct Rendering {
  enum Kind { Plain, Table, Metadata, None } kind = None;
  std::string version = "v1";
};

// The first range that can be served wins, and one with unknown parameters is passed over.
// "application/json;as=Table;v=v1;g=meta.k8s.io,application/json" gives a v1 Table; with v=v2 the
// first range is skipped and the second gives the plain object. The list flag decides which of the
// two metadata kinds is accepted. None makes resources() answer 406.
Rendering choose_rendering(std::string_view accept, bool list) {
  for (const auto& m : parse_accept(accept)) {
    if (!json_like(m)) continue;
    auto as = m.params.find("as");
    if (as == m.params.end()) return {Rendering::Plain};
    auto g = m.params.find("g");
    auto v = m.params.find("v");
    if (g == m.params.end() || g->second != "meta.k8s.io" || v == m.params.end()) continue;
    if (v->second != "v1" && v->second != "v1beta1") continue;
    if (as->second == "Table") return {Rendering::Table, v->second};
    if (as->second == (list ? "PartialObjectMetadataList" : "PartialObjectMetadata")) return {Rendering::Metadata, v->second};
  }
  return {Rendering::None};
}

// "" when the answer should be the legacy document, else the discovery version.
std::optional<std::string> discovery_version(std::string_view accept) {
  for (const auto& m : parse_accept(accept)) {
    if (!json_like(m)) continue;
    auto as = m.params.find("as");
    if (as == m.params.end()) return std::string();
    auto g = m.params.find("g");
    auto v = m.params.find("v");
    if (as->second == "APIGroupDiscoveryList" && g != m.params.end() && g->second == "apidiscovery.k8s.io" &&
        v != m.params.end() && (v->second == "v2" || v->second == "v2beta1"))
      return v->second;
  }
  return std::nullopt;
}

// Whether a fault limited to a user is one for this request.
bool fault_applies_to(const Fault& f, const std::string& user, const std::string& auth) {
  if (f.user.empty() || f.user == user) return true;
  return f.user == (auth == "certificate" ? "cert" : auth);
}

// An optional field of the wrong type is ignored, as if absent. Without status and endless the
// request is still served normally, with the delay or drop applied on top. An exception thrown
// here reaches the client as a 400 from handle().
Fault fault_from_json(const json::object& o) {
  Fault f;
  f.path = string_field(o, "path");
  f.method = string_field(o, "method");
  f.user = string_field(o, "user");
  f.message = string_field(o, "message");
  if (auto* s = o.if_contains("status"); s && s->is_int64()) f.status = static_cast<unsigned>(s->as_int64());
  if (auto* d = o.if_contains("delay_ms"); d && d->is_int64()) f.delay = std::chrono::milliseconds(d->as_int64());
  if (auto* d = o.if_contains("drop"); d && d->is_bool()) f.drop = d->as_bool();
  if (auto* t = o.if_contains("times"); t && t->is_int64()) f.times = static_cast<int>(t->as_int64());
  if (auto* e = o.if_contains("endless"); e && e->is_object()) {
    f.endless = EndlessBody{string_field(e->as_object(), "start"), string_field(e->as_object(), "piece")};
    if (f.endless->piece.empty()) throw std::runtime_error("an endless body needs a piece");
  }
  if (f.path.empty()) throw std::runtime_error("a fault needs a path");
  return f;
}

// An empty group is allowed, since that is how the core API group is written. The other three
// names are required because types are looked up by version together with kind or plural.
ResourceType type_from_json(const json::object& o) {
  ResourceType t;
  t.group = string_field(o, "group");
  t.version = string_field(o, "version");
  t.kind = string_field(o, "kind");
  t.plural = string_field(o, "plural");
  if (auto* n = o.if_contains("namespaced"); n && n->is_bool()) t.namespaced = n->as_bool();
  if (auto* s = o.if_contains("shortNames"); s && s->is_array())
    for (const auto& v : s->as_array()) t.short_names.emplace_back(v.as_string());
  if (t.version.empty() || t.kind.empty() || t.plural.empty())
    throw std::runtime_error("a resource type needs version, kind and plural");
  return t;
}
}  // namespace

// Starts at 1 to skip the leading slash and drops empty segments, so "/api/" and "/api" both give
// one segment and "/" gives none. Decoding comes after the split, so an encoded slash (%2F) stays
// inside its segment.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (!seg.empty()) out.push_back(net::percent_decode(seg));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

Reply json_reply(const json::value& v, std::string content_type) {
  Reply r;
  r.body = write_json(v);  // without recursion: objects nest as deep as the reader takes
  r.content_type = std::move(content_type);
  return r;
}

json::object JournalEntry::to_json() const {
  return {{"seq", seq},   {"connection", connection}, {"method", method}, {"path", path},    {"query", query},
          {"user", user}, {"auth", auth},             {"accept", accept}, {"status", status},
          {"contentType", content_type}, {"body", body}, {"impersonation", json::value_from(impersonation)}};
}

// The code goes into both the body and the HTTP status, so the two agree. The details appear only
// when a name or kind is given.
Reply status_reply(unsigned code, std::string message, std::string name, std::string kind, std::string reason) {
  json::object st{{"kind", "Status"},     {"apiVersion", "v1"}, {"metadata", json::object{}},
                  {"status", "Failure"},  {"message", message}, {"reason", reason.empty() ? reason_of(code) : reason},
                  {"code", code}};
  if (!name.empty() || !kind.empty()) st["details"] = json::object{{"name", name}, {"kind", kind}};
  Reply r = json_reply(st);
  r.status = code;
  return r;
}

// exec_ receives a reference to a handler that is still being constructed.
ApiHandler::ApiHandler()
    : catalogue_(Catalogue::builtin()),
      logs_(std::make_unique<PodLogs>()),
      exec_(std::make_unique<ExecContainers>(*this)),
      port_forwards_(std::make_unique<PortForwards>()),
      access_reviews_(std::make_unique<AccessReviews>()) {}
// Defined here because deleting through the unique_ptr members needs their complete types, which
// the headers above supply.
ApiHandler::~ApiHandler() = default;

// Does not take mutex_, unlike the setters below, so it does not wait for a request in progress.
void ApiHandler::release_port_forwards() { port_forwards_->release_targets(); }

void ApiHandler::set_server_address(std::string address) {
  std::lock_guard lock(mutex_);
  server_address_ = std::move(address);
}

// The token is copied into control_token_ before it is moved into the map. It has to be in both:
// authenticate() finds the user through tokens_ and then compares with control_token_ to grant
// control. After a second call the earlier token still authenticates its user, but without
// control.
void ApiHandler::set_control_token(std::string token, std::string user) {
  std::lock_guard lock(mutex_);
  control_token_ = token;
  tokens_[std::move(token)] = std::move(user);
}

void ApiHandler::add_token(std::string token, std::string user) {
  std::lock_guard lock(mutex_);
  tokens_[std::move(token)] = std::move(user);
}

void ApiHandler::add_basic_user(std::string user, std::string password) {
  std::lock_guard lock(mutex_);
  basic_users_[std::move(user)] = std::move(password);
}

// Takes the lock for callers from outside; control() already runs under it and calls load_locked()
// directly.
std::size_t ApiHandler::load(const json::value& value) {
  std::lock_guard lock(mutex_);
  return load_locked(value);
}

// Takes one object, a List or an array, nested in any way, and returns the number of objects
// committed. Nothing is rolled back: if the third of five objects throws, the first two stay in
// the store.
std::size_t ApiHandler::load_locked(const json::value& value) {
  if (value.is_array()) {
    std::size_t n = 0;
    for (const auto& v : value.as_array()) n += load_locked(v);
    return n;
  }
  if (!value.is_object()) throw std::runtime_error("an object, a List or an array of objects was expected");
  const auto& o = value.as_object();
  // An items array alone does not make a list; the kind must also end in "List", so another kind
  // that has such a field is stored whole. The items are passed on unchanged, so each needs its
  // own apiVersion and kind.
  if (auto* items = o.if_contains("items"); items && items->is_array() && string_field(o, "kind").ends_with("List"))
    return load_locked(*items);
  metrics_.before_load(o, catalogue_);
  const ResourceType* type = catalogue_.by_kind(string_field(o, "apiVersion"), string_field(o, "kind"));
  if (!type) throw std::runtime_error(fmt::format("no resource type for {} {}", string_field(o, "apiVersion"), string_field(o, "kind")));
  if (type->group.empty() && type->kind == "Node") {
    // A copy, because report_allocatable() edits the node before it is committed and the input is
    // const.
    json::object node = o;
    report_allocatable(node);
    commit(*type, std::move(node));
    return 1;
  }
  // The result of commit() is passed on, not o, so register_definition() works on what the store
  // returned.
  register_definition(commit(*type, o));
  return 1;
}

std::size_t ApiHandler::seed(const json::value& document) {
  std::lock_guard lock(mutex_);
  return seed_locked(document);
}

// Loads objects, then Helm releases, then logs. The returned count covers the objects and the
// release secrets but not the logs. As in load_locked(), whatever was loaded before a failure
// stays.
std::size_t ApiHandler::seed_locked(const json::value& document) {
  if (!document.is_object()) throw std::runtime_error("a seed is an object of objects, helmReleases and logs");
  // The clock is read once, so all instants in the document are resolved against the same moment.
  json::value resolved = with_instants(document, std::chrono::system_clock::now());
  const auto& o = resolved.as_object();
  std::size_t n = 0;
  if (auto* objects = o.if_contains("objects")) n += load_locked(*objects);
  if (auto* releases = o.if_contains("helmReleases"))
    for (const auto& release : releases->as_array()) n += load_locked(helm_release_secret(release.as_object()));
  // Logs take the same way as a POST to the control endpoint, which reports failure as a reply;
  // that reply is turned into an exception to match the other sections.
  if (auto* logs = o.if_contains("logs"))
    for (const auto& body : logs->as_array())
      if (Reply r = logs_->control("POST", json::serialize(body)); r.status != 200) throw std::runtime_error(r.body);
  return n;
}

void ApiHandler::set_metrics_availability(MetricsAvailability availability) {
  std::lock_guard lock(mutex_);
  metrics_.set_availability(availability, catalogue_);
}

// Empties the store alone: resource types, faults and the journal stay as they are.
void ApiHandler::clear_objects() {
  std::lock_guard lock(mutex_);
  store_.clear();
}

void ApiHandler::add_resource_type(ResourceType type) {
  std::lock_guard lock(mutex_);
  catalogue_.add(std::move(type));
}

void ApiHandler::add_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void ApiHandler::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Returns a copy, so the caller can look through it while further requests are being journaled.
std::vector<JournalEntry> ApiHandler::journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

// Checks the condition before waiting, so entries already present are enough. done runs with
// mutex_ held and must not call a method of this class that locks it. The result is that of done,
// and false means the limit passed without it holding.
bool ApiHandler::wait_journal(const std::function<bool(const std::vector<JournalEntry>&)>& done,
                              std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return journal_grew_.wait_for(lock, limit, [&] { return done(journal_); });
}

// Leaves seq_ alone, so numbering continues after a clear and a later entry has a higher seq than
// any removed one.
void ApiHandler::clear_journal() {
  std::lock_guard lock(mutex_);
  journal_.clear();
}

std::string ApiHandler::resource_version() const {
  std::lock_guard lock(mutex_);
  return store_.resource_version();
}

// An Authorization header decides on its own: if its token or password is wrong, the client
// certificate is not tried. An Identity with an empty auth means the caller is unknown, and
// handle() answers 401.
ApiHandler::Identity ApiHandler::authenticate(const Incoming& in) const {
  auto it = in.headers.find("authorization");
  if (it != in.headers.end()) {
    std::string_view v = it->second;
    if (v.starts_with("Bearer ")) {
      std::string token(trim_ascii(v.substr(7)));
      // Control needs a non-empty control token, so before set_control_token() is called no token
      // has it, not even an empty one.
      if (auto t = tokens_.find(token); t != tokens_.end())
        return {t->second, "token", !control_token_.empty() && token == control_token_};
      return {};
    }
    if (v.starts_with("Basic ")) {
      std::string decoded = base64_decode(trim_ascii(v.substr(6)));
      // Splits at the first colon, so a password may contain colons: "a:b:c" is user "a" with
      // password "b:c".
      auto colon = decoded.find(':');
      if (colon == std::string::npos) return {};
      auto u = basic_users_.find(decoded.substr(0, colon));
      if (u != basic_users_.end() && u->second == decoded.substr(colon + 1)) return {u->first, "basic"};
      return {};
    }
    return {};
  }
  if (!in.client_cert_user.empty()) return {in.client_cert_user, "certificate"};
  return {};
}

// Holds mutex_ from start to end, so requests are handled one at a time and no helper needs to
// lock. A fault's delay is therefore passed on in the reply and not waited for here, where it
// would hold up other clients.
Reply ApiHandler::handle(const Incoming& in) {
  std::lock_guard lock(mutex_);
  std::string_view target = in.target;
  auto qpos = target.find('?');
  std::string path(target.substr(0, qpos));
  std::string query_text(qpos == std::string_view::npos ? "" : target.substr(qpos + 1));
  auto query = parse_query(query_text);
  Identity who = authenticate(in);
  // Both run before any dispatch, so control requests and reads alike see the state as of now.
  finish_graceful_deletions();
  advance_churns();

  // Control requests return from this block, so they meet no faults and leave no trace in the
  // journal. Exceptions from the control code become a 400 with their message.
  if (path == "/_fake" || path.starts_with("/_fake/")) {
    if (!who.control) return status_reply(403, "the control endpoint answers only the control token");
    try {
      return control(in.method, path, in);
    } catch (const std::exception& e) {
      return status_reply(400, e.what());
    }
  }

  Reply reply;
  // An unknown caller is turned away before the faults are consulted, so it cannot use up a
  // fault's count.
  if (who.auth.empty()) {
    reply = status_reply(401, "Unauthorized");
  } else {
    bool faulted = false;
    // The first fault that fits is the one applied; later ones wait until it is used up. A path
    // ending in '*' matches by prefix, so "/api/v1/pods*" covers "/api/v1/pods/a", and without the
    // star the path must be equal. The query is not part of the comparison.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      Fault& f = *it;
      bool hit = f.path.ends_with('*') ? path.starts_with(std::string_view(f.path).substr(0, f.path.size() - 1))
                                       : path == f.path;
      if (!hit || (!f.method.empty() && f.method != in.method) || !fault_applies_to(f, who.user, who.auth)) continue;
      // A status takes precedence over an endless body, and neither reaches route(), so a write
      // answered this way changes nothing. A fault with just a delay or drop does run the request.
      if (f.status) reply = status_reply(*f.status, f.message.empty() ? "injected fault" : f.message);
      else if (f.endless) reply.endless = f.endless;
      else reply = route(in.method, path, query, in);
      reply.delay = f.delay;
      reply.drop = f.drop;
      // Comes after the last use of f, which refers into faults_ and dangles once the entry is
      // erased. With times 2, the first hit leaves 1 and the second removes the fault; without
      // times it stays until cleared.
      if (f.times && --*f.times <= 0) faults_.erase(it);
      faulted = true;
      break;
    }
    if (!faulted) reply = route(in.method, path, query, in);
  }
  auto accept = in.headers.find("accept");
  // Recorded after the request has run, so a waiter that sees the entry can rely on its effects. A
  // dropped reply is entered with status 0, even if route() has already changed the store.
  journal_.push_back(JournalEntry{++seq_, in.connection, in.method, path, query_text, who.user, who.auth.empty() ? "none" : who.auth,
                                  accept == in.headers.end() ? "" : accept->second, reply.drop ? 0 : reply.status});
  journal_.back().impersonation = in.impersonation;
  // Content type and body are kept just for methods that may change something; for GET and HEAD
  // they stay empty.
  if (in.method != "GET" && in.method != "HEAD") {
    auto ct = in.headers.find("content-type");
    journal_.back().content_type = ct == in.headers.end() ? "" : ct->second;
    journal_.back().body = in.body;
  }
  // The lock is still held here, so waiters get to check the journal once handle() returns.
  journal_grew_.notify_all();
  return reply;
}

Reply ApiHandler::control(const std::string& method, const std::string& path, const Incoming& in) {
  // Parsed on demand, because the log, port-forward and access-review handlers take the raw text
  // and a DELETE may have no body. An empty body becomes null, which as_object() below rejects
  // with an exception and thus a 400.
  auto body = [&] { return in.body.empty() ? json::value() : read_json(in.body); };
  if (path == "/_fake/objects") {
    if (method == "POST") return json_reply(json::object{{"loaded", load_locked(body())}});
    if (method == "DELETE") {
      store_.clear();
      return json_reply(json::object{});
    }
  } else if (path == "/_fake/seed" && method == "POST") {
    return json_reply(json::object{{"loaded", seed_locked(body())}});
  } else if (path == "/_fake/generate" || path == "/_fake/churn") {
    json::value b = body();
    // No body at all counts as an empty object; an array or a scalar is refused.
    if (!b.is_null() && !b.is_object()) throw std::runtime_error("the body must be an object");
    json::object o = b.is_object() ? b.as_object() : json::object{};
    return path == "/_fake/generate" ? generate_control(method, o) : churn_control(method, o);
  } else if (path == "/_fake/metrics") {
    return metrics_.control(method, body(), catalogue_);
  } else if (path == "/_fake/logs") {
    return logs_->control(method, in.body);
  } else if (path.starts_with("/_fake/portforward")) {
    return port_forwards_->control(method, path, in.body);
  } else if (path == "/_fake/access-review") {
    return access_reviews_->control(method, in.body);
  } else if (path.starts_with("/_fake/watch/")) {
    return watch_control(method, path, in);
  } else if (path == "/_fake/resources" && method == "POST") {
    catalogue_.add(type_from_json(body().as_object()));
    return json_reply(json::object{});
  } else if (path == "/_fake/faults") {
    if (method == "POST") {
      faults_.push_back(fault_from_json(body().as_object()));
      return json_reply(json::object{});
    }
    if (method == "DELETE") {
      faults_.clear();
      return json_reply(json::object{});
    }
  } else if (path == "/_fake/journal") {
    if (method == "GET") {
      json::array a;
      for (const auto& e : journal_) a.push_back(e.to_json());
      return json_reply(a);
    }
    if (method == "DELETE") {
      journal_.clear();
      return json_reply(json::object{});
    }
  }
  // Also reached when the path is known but the method is not, as with GET on /_fake/objects.
  return status_reply(404, "no such control endpoint");
}

// The order of the checks matters. Access reviews, exec_ and metrics_ come first because they
// claim requests that the generic code would otherwise treat as plain writes or reads. After the
// method checks only GET and HEAD are left, so everything from /version down is a read.
Reply ApiHandler::route(const std::string& method, const std::string& path, const std::map<std::string, std::string>& query,
                        const Incoming& in) {
  auto accept_it = in.headers.find("accept");
  std::string accept = accept_it == in.headers.end() ? "" : accept_it->second;
  // A review depends on who asks, and route() is not handed the Identity, so it is worked out
  // again from the same request.
  if (method == "POST" && path == "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews")
    return access_reviews_->review(authenticate(in).user, in.body);
  if (auto reply = exec_->route(method, path, in)) return std::move(*reply);
  auto watch = query.find("watch");
  if (auto r = metrics_.intercept(method, path, watch != query.end() && watch->second != "false")) return std::move(*r);
  if (method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE")
    return write(method, path, query, in);
  if (method != "GET" && method != "HEAD") return status_reply(405, fmt::format("{} is not supported", method));
  if (path == "/version") {
    return json_reply(json::object{{"major", "1"},
                                   {"minor", "32"},
                                   {"gitVersion", "v1.32.4-fake.1"},
                                   {"gitCommit", "0000000000000000000000000000000000000000"},
                                   {"gitTreeState", "clean"},
                                   {"buildDate", "2025-01-01T00:00:00Z"},
                                   {"goVersion", "go1.23.0"},
                                   {"compiler", "gc"},
                                   {"platform", "linux/amd64"}});
  }
  auto segs = split_path(path);
  if (segs.empty()) return status_reply(404, "the server could not find the requested resource");
  // The core group has one segment fewer than a named one: /openapi/v3/api/v1 has four,
  // /openapi/v3/apis/apps/v1 five. Any other shape leaves doc empty and gives a 404.
  if (segs.size() >= 2 && segs[0] == "openapi" && segs[1] == "v3") {
    if (segs.size() == 2) return json_reply(openapi_index(catalogue_));
    std::optional<json::object> doc;
    if (segs.size() == 4 && segs[2] == "api") doc = openapi_document(catalogue_, "", segs[3]);
    if (segs.size() == 5 && segs[2] == "apis") doc = openapi_document(catalogue_, segs[3], segs[4]);
    return doc ? json_reply(*doc) : status_reply(404, "the server could not find the requested resource");
  }
  // The bare "/api" is answered in this block and "/apis" in the next, which ensures that segs[1]
  // exists when the group and version are read further down.
  if (segs[0] == "api" && segs.size() == 1) {
    auto v = discovery_version(accept);
    if (!v) return status_reply(406, "the requested media type is not available");
    if (v->empty()) return json_reply(catalogue_.api_versions(server_address_));
    // The content type repeats the version that was chosen, since a client may offer both v2 and
    // v2beta1 and has to know which one it got.
    return json_reply(catalogue_.aggregated(true, *v),
                      fmt::format("application/json;g=apidiscovery.k8s.io;v={};as=APIGroupDiscoveryList", *v));
  }
  if (segs[0] == "apis" && segs.size() == 1) {
    auto v = discovery_version(accept);
    if (!v) return status_reply(406, "the requested media type is not available");
    if (v->empty()) return json_reply(catalogue_.api_group_list());
    return json_reply(catalogue_.aggregated(false, *v),
                      fmt::format("application/json;g=apidiscovery.k8s.io;v={};as=APIGroupDiscoveryList", *v));
  }
  // The core group is the empty string. "/apis/apps/v1/namespaces/x/deployments" gives group
  // "apps", version "v1" and the rest {"namespaces", "x", "deployments"}; "/api/v1/pods" gives
  // group "", version "v1" and {"pods"}.
  std::string group, version;
  std::vector<std::string> rest;
  if (segs[0] == "api") {
    version = segs[1];
    rest.assign(segs.begin() + 2, segs.end());
  } else if (segs[0] == "apis") {
    group = segs[1];
    if (segs.size() == 2) {
      auto g = catalogue_.api_group(group);
      return g ? json_reply(*g) : status_reply(404, "the server could not find the requested resource");
    }
    version = segs[2];
    rest.assign(segs.begin() + 3, segs.end());
  } else {
    return status_reply(404, "the server could not find the requested resource");
  }
  if (rest.empty()) {
    auto list = catalogue_.resource_list(group, version);
    return list ? json_reply(*list) : status_reply(404, "the server could not find the requested resource");
  }
  // The pod must exist in the store. Log lines posted for a pod that was not loaded are not enough
  // to read them back.
  if (group.empty() && rest.size() == 5 && rest[0] == "namespaces" && rest[2] == "pods" && rest[4] == "log") {
    const ResourceType* pods = catalogue_.by_plural("", version, "pods");
    if (!pods || !store_.get(*pods, rest[1], rest[3]))
      return status_reply(404, fmt::format("pods \"{}\" not found", rest[3]), rest[3], "pods");
    return logs_->read(rest[1], rest[3], query);
  }
  // The pod is checked first, so an unknown one gets an ordinary 404 and open() is not called. The
  // subprotocols the client offered are passed on for open() to deal with.
  if (group.empty() && rest.size() == 5 && rest[0] == "namespaces" && rest[2] == "pods" && rest[4] == "portforward") {
    const ResourceType* pods = catalogue_.by_plural("", version, "pods");
    if (!pods || !store_.get(*pods, rest[1], rest[3]))
      return status_reply(404, fmt::format("pods \"{}\" not found", rest[3]), rest[3], "pods");
    auto offered = in.headers.find("sec-websocket-protocol");
    return port_forwards_->open(rest[1], rest[3], query, offered == in.headers.end() ? "" : offered->second);
  }
  return resources(group, version, rest, query, accept);
}

// Serves a watch, a single object or a list, in that order of decision. The objects it handles are
// pointers into the store, which stay valid because handle() holds mutex_ until the reply is
// built.
Reply ApiHandler::resources(const std::string& group, const std::string& version, const std::vector<std::string>& segs,
                            const std::map<std::string, std::string>& query, const std::string& accept) {
  // [plural], [plural, name], [namespaces, ns, plural], [namespaces, ns, plural, name]
  std::optional<std::string> ns;
  std::string plural, name;
  // Needs three segments, so that "/namespaces" and "/namespaces/x" fall to the second branch and
  // are read as the plural "namespaces" with an optional name.
  if (segs.size() >= 3 && segs[0] == "namespaces") {
    ns = segs[1];
    plural = segs[2];
    if (segs.size() == 4) name = segs[3];
    if (segs.size() > 4) return status_reply(404, "the server could not find the requested resource");
  } else if (segs.size() <= 2) {
    plural = segs[0];
    if (segs.size() == 2) name = segs[1];
  } else {
    return status_reply(404, "the server could not find the requested resource");
  }
  const ResourceType* type = catalogue_.by_plural(group, version, plural);
  // A cluster-scoped type under a namespace is a 404. A namespaced type without one is allowed,
  // and ns then stays unset.
  if (!type || (ns && !type->namespaced)) return status_reply(404, "the server could not find the requested resource");
  // The name used in error messages, "deployments.apps" or plain "pods" for the core group.
  std::string resource = group.empty() ? plural : plural + "." + group;

  ListQuery q;
  q.ns = ns;
  std::string error;
  if (auto it = query.find("labelSelector"); it != query.end()) {
    auto sel = LabelSelector::parse(it->second, error);
    if (!sel) return status_reply(400, "unable to parse requirement: " + error);
    q.labels = std::move(*sel);
  }
  if (auto it = query.find("fieldSelector"); it != query.end()) {
    auto sel = FieldSelector::parse(it->second, error);
    if (!sel) return status_reply(400, error);
    q.fields = std::move(*sel);
  }
  // Decided before the Accept header is looked at, so a watch is not refused with 406 here. The
  // selectors can be moved out because q is not used again on this path.
  if (auto w = query.find("watch"); w != query.end() && (w->second == "true" || w->second == "1")) {
    // An empty selector, which our watchers send, selects everything.
    auto given = [&](const char* key) { return query.contains(key) && !trim_ascii(query.at(key)).empty(); };
    bool selective = given("labelSelector") || given("fieldSelector");
    return watch_reply(*type, WatchFilter{ns, std::move(q.labels), std::move(q.fields), selective}, query);
  }

  Rendering rendering = choose_rendering(accept, name.empty());
  if (rendering.kind == Rendering::None) return status_reply(406, "the requested media type is not available");
  auto include = IncludeObject::Metadata;
  // Any value other than None and Object, even an unknown one, falls back to Metadata.
  if (auto it = query.find("includeObject"); it != query.end())
    include = it->second == "None" ? IncludeObject::None : it->second == "Object" ? IncludeObject::Object : IncludeObject::Metadata;

  if (!name.empty()) {
    const json::object* obj = store_.get(*type, ns.value_or(""), name);
    if (!obj) return status_reply(404, fmt::format("{} \"{}\" not found", resource, name), name, plural);
    if (rendering.kind == Rendering::Table)
      return json_reply(render_table(*type, {obj}, include, rendering.version));
    if (rendering.kind == Rendering::Metadata) return json_reply(partial_metadata(*obj, rendering.version));
    return json_reply(*obj);
  }

  // An empty limit counts as none. "abc" and "-1" do not parse as an unsigned number, and a value
  // too large for size_t is out of range; each gives a 400.
  if (auto it = query.find("limit"); it != query.end() && !it->second.empty()) {
    std::size_t limit = 0;
    auto [p, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), limit);
    if (ec != std::errc{}) return status_reply(400, fmt::format("invalid limit \"{}\"", it->second));
    q.limit = limit;
  }
  if (auto it = query.find("continue"); it != query.end()) q.continue_token = it->second;
  ListResult result;
  if (!store_.list(*type, q, result, error)) return status_reply(400, error);

  // The continue token is set only when there is one; its absence tells a paging client that it
  // has the last page.
  json::object meta{{"resourceVersion", result.resource_version}};
  if (!result.continue_token.empty()) meta["continue"] = result.continue_token;
  if (result.remaining) meta["remainingItemCount"] = *result.remaining;

  if (rendering.kind == Rendering::Table) {
    auto table = render_table(*type, result.items, include, rendering.version);
    table["metadata"] = std::move(meta);
    return json_reply(table);
  }
  json::array items;
  items.reserve(result.items.size());
  if (rendering.kind == Rendering::Metadata) {
    for (const auto* o : result.items) items.push_back(partial_metadata(*o, rendering.version));
    return json_reply(json::object{{"kind", "PartialObjectMetadataList"},
                                   {"apiVersion", "meta.k8s.io/" + rendering.version},
                                   {"metadata", std::move(meta)},
                                   {"items", std::move(items)}});
  }
  // Each object is copied before its apiVersion and kind are removed, since the pointer leads to
  // the stored one. The list states both once for all its items, as a Kubernetes API server does.
  for (const auto* o : result.items) {
    json::object item = *o;
    item.erase("apiVersion");
    item.erase("kind");
    items.push_back(std::move(item));
  }
  return json_reply(json::object{{"kind", type->list_kind()},
                                 {"apiVersion", type->api_version()},
                                 {"metadata", std::move(meta)},
                                 {"items", std::move(items)}});
}

}  // namespace tessaryn::fakes
