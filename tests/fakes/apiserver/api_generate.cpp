// Many objects at once and steady change: POST /_fake/generate and /_fake/churn.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/json_fields.hpp"

namespace tessaryn::fakes {

namespace {
// Creates objects in bulk from a template and runs timed random changes against the store, both
// through commit and discard so that watches see them. A churn has no timer: advance_churns
// compares the clock with its start and carries out the operations now due, so they come in a
// burst when something calls it, such as a churn GET or a poll of a watch stream. Bad request
// fields throw std::runtime_error instead of giving a Reply. Apart from set_clock, the ApiHandler
// methods here take no lock, so the caller must hold mutex_.
const json::object& object_field(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_object()) throw std::runtime_error(fmt::format("{} must be an object", key));
  return v->get_object();
}

// The namespaces named in the request; `fallback` when it names none.
std::vector<std::string> namespaces_field(const json::object& o, std::vector<std::string> fallback) {
  // An absent field and an empty list both give the fallback, while a wrong type or an empty name
  // throws. The result is empty only when the fallback is, which churn_control uses to mean any
  // namespace.
  auto* v = o.if_contains("namespaces");
  if (!v) return fallback;
  if (!v->is_array()) throw std::runtime_error("namespaces must be a list of names");
  std::vector<std::string> out;
  for (const auto& n : v->as_array()) {
    if (!n.is_string() || n.as_string().empty()) throw std::runtime_error("namespaces must be a list of names");
    out.emplace_back(n.as_string());
  }
  return out.empty() ? fallback : out;
}

std::string meta_field(const json::object& o, std::string_view key) {
  auto* m = o.if_contains("metadata");
  return m && m->is_object() ? string_field(m->get_object(), key) : std::string();
}
}  // namespace

// Trailing dashes go, so generateName "web-" gives "web". A name made only of dashes ends up empty
// and falls to the kind in lower case: "Pod" gives "pod".
std::string name_base(const json::object& object) {
  std::string base = meta_field(object, "name");
  if (base.empty()) base = meta_field(object, "generateName");
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (!base.empty()) return base;
  for (char c : string_field(object, "kind")) base += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base.empty() ? "object" : base;
}

// The copy must not bring the template's uid, since commit keeps a uid it is given and the copies
// would share one. The deletion fields go too, or churn_once would pass the copy over as already
// being deleted.
json::object fresh_copy(const json::object& object, const std::string& ns, const std::string& name) {
  json::object o = object;
  auto& meta = o["metadata"];
  if (!meta.is_object()) meta = json::object{};
  auto& m = meta.as_object();
  for (const char* key : {"uid", "resourceVersion", "creationTimestamp", "deletionTimestamp",
                          "deletionGracePeriodSeconds", "generateName"})
    m.erase(key);
  m["name"] = name;
  if (ns.empty()) m.erase("namespace");
  else m["namespace"] = ns;
  return o;
}

// Counts from the start, not from the last call: at 100 per second, 250 ms give 25, and
// advance_churns works from done up to that. A stopped churn answers its own done, so nothing more
// is due.
std::int64_t Churn::due(FakeClock::time_point now) const {
  if (stopped) return done;
  auto elapsed = std::chrono::duration<double>(now - start).count();
  if (elapsed <= 0) return 0;
  return std::min(total, static_cast<std::int64_t>(elapsed * per_second));
}

// With weights 5, 3 and 2, r runs from 0 to 9: 0 to 4 modify, 5 to 7 create, 8 and 9 delete. The
// sum must not be 0, which churn_control checks.
Churn::Op Churn::pick_op() {
  std::int64_t sum = weights[0] + weights[1] + weights[2];
  auto r = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(sum));
  if (r < weights[0]) return Modify;
  return r < weights[0] + weights[1] ? Create : Delete;
}

json::object Churn::to_json() const {
  return {{"id", id},
          {"kind", type.kind},
          {"done", done},
          {"total", total},
          {"modified", counts[Modify]},
          {"created", counts[Create]},
          {"deleted", counts[Delete]},
          {"running", !stopped && done < total}};
}

void ApiHandler::set_clock(std::function<FakeClock::time_point()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

const ResourceType& ApiHandler::type_named(const json::object& o) const {
  const ResourceType* type = catalogue_.by_kind(string_field(o, "apiVersion"), string_field(o, "kind"));
  if (!type)
    throw std::runtime_error(fmt::format("no resource type for {} {}", string_field(o, "apiVersion"), string_field(o, "kind")));
  return *type;
}

std::string ApiHandler::new_name(const ResourceType& type, const std::string& base, const std::string& ns) {
  return names_.next(base, [&](const std::string& name) { return store_.get(type, ns, name) != nullptr; });
}

Reply ApiHandler::generate_control(const std::string& method, const json::object& body) {
  if (method != "POST") return status_reply(405, "POST only");
  const json::object& tmpl = object_field(body, "template");
  const ResourceType& type = type_named(tmpl);
  std::int64_t count = int_field(body, "count", 0, kMostGenerated, 1);
  std::string own = meta_field(tmpl, "namespace");
  // The request's namespaces win over the template's own, and "default" comes last. A type without
  // namespaces gets one empty name, so the modulo below has something to divide by.
  auto namespaces = type.namespaced ? namespaces_field(body, {own.empty() ? "default" : own}) : std::vector<std::string>{""};
  std::string base = name_base(tmpl);
  json::array names;
  names.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string& ns = namespaces[static_cast<std::size_t>(i) % namespaces.size()];
    std::string name = new_name(type, base, ns);
    // Stored before the next name is sought, so new_name finds this one taken.
    commit(type, fresh_copy(tmpl, ns, name));
    names.emplace_back(std::move(name));
  }
  json::object out{{"created", count}, {"resourceVersion", store_.resource_version()}};
  if (count > 0) {
    out["first"] = names.front();
    out["last"] = names.back();
  }
  return json_reply(out);
}

Reply ApiHandler::churn_control(const std::string& method, const json::object& body) {
  if (method == "GET" || method == "DELETE") {
    // Catches up first, so the counts are current and a DELETE stops a churn only after the work
    // due by then. Stopped churns stay in the list and are still reported.
    advance_churns();
    json::array out;
    for (auto& c : churns_) {
      if (method == "DELETE") c.stopped = true;
      out.push_back(c.to_json());
    }
    return json_reply(out);
  }
  if (method != "POST") return status_reply(405, "GET, POST or DELETE");
  Churn c;
  c.id = ++churn_ids_;
  c.type = type_named(body);
  c.namespaces = c.type.namespaced ? namespaces_field(body, {}) : std::vector<std::string>{};
  c.per_second = static_cast<double>(int_field(body, "perSecond", 1, 100'000, 100));
  std::int64_t duration_ms = int_field(body, "durationMs", 0, 24LL * 3600 * 1000, 1000);
  // 50 per second for 3000 ms give 150; a fraction is cut off and kMostGenerated is the ceiling.
  c.total = std::min<std::int64_t>(kMostGenerated, static_cast<std::int64_t>(c.per_second * duration_ms / 1000));
  const char* keys[] = {"modify", "create", "delete"};
  for (int i = 0; i < 3; ++i) c.weights[i] = int_field(body, keys[i], 0, 1'000'000, 1);
  if (c.weights[0] + c.weights[1] + c.weights[2] == 0) throw std::runtime_error("modify, create and delete are all 0");
  c.random.seed(static_cast<std::uint64_t>(int_field(body, "seed", 0, INT64_MAX, 1)));
  ListResult existing;
  std::string error;
  store_.list(c.type, ListQuery{}, existing, error);
  // Objects that others create after this are not picked; the list grows only by the churn's own
  // creations.
  for (const auto* o : existing.items) {
    std::string ns = meta_field(*o, "namespace");
    if (c.namespaces.empty() || std::find(c.namespaces.begin(), c.namespaces.end(), ns) != c.namespaces.end())
      c.known.emplace_back(ns, meta_field(*o, "name"));
  }
  if (auto* t = body.if_contains("template"); t && t->is_object()) c.template_object = t->get_object();
  else if (!existing.items.empty()) c.template_object = *existing.items.front();
  else c.template_object = {{"metadata", {{"name", name_base({{"kind", c.type.kind}})}}}};
  c.start = clock_();
  json::object out{{"id", c.id}, {"total", c.total}};
  churns_.push_back(std::move(c));
  return json_reply(out);
}

void ApiHandler::advance_churns() {
  if (churns_.empty()) return;
  auto now = clock_();
  for (auto& c : churns_)
    for (auto due = c.due(now); c.done < due; ++c.done) churn_once(c);
}

void ApiHandler::churn_once(Churn& c) {
  auto op = c.pick_op();
  // A modification or deletion needs an object that is still there; without one it creates.
  while (op != Churn::Create && !c.known.empty()) {
    std::size_t i = c.random() % c.known.size();
    // Copies, because the slot is overwritten below before the names are used.
    auto [ns, name] = c.known[i];
    const json::object* current = store_.get(c.type, ns, name);
    if (!current || current->at("metadata").as_object().contains("deletionTimestamp")) {
      c.known[i] = c.known.back();
      c.known.pop_back();
      continue;
    }
    if (op == Churn::Delete) {
      c.known[i] = c.known.back();
      c.known.pop_back();
      discard(c.type, ns, name);
    } else {
      json::object changed = *current;
      auto& meta = changed["metadata"].as_object();
      if (!meta["annotations"].is_object()) meta["annotations"] = json::object{};
      // The number differs for each operation of this churn, so a repeated modification still
      // changes the object.
      meta["annotations"].as_object()["fake.tessaryn.dev/churn"] = std::to_string(c.done + 1);
      commit(c.type, std::move(changed));
    }
    ++c.counts[op];
    return;
  }
  // Reached when Create was drawn or no known object was left, and counted as a creation either
  // way. Namespaces take turns by that count: with two, creations 0, 1 and 2 go to the first, the
  // second and the first.
  std::string ns;
  if (c.type.namespaced && !c.namespaces.empty())
    ns = c.namespaces[static_cast<std::size_t>(c.counts[Churn::Create]) % c.namespaces.size()];
  else if (c.type.namespaced)
    ns = meta_field(c.template_object, "namespace").empty() ? "default" : meta_field(c.template_object, "namespace");
  std::string name = new_name(c.type, name_base(c.template_object), ns);
  commit(c.type, fresh_copy(c.template_object, ns, name));
  c.known.emplace_back(ns, std::move(name));
  ++c.counts[Churn::Create];
}

}  // namespace tessaryn::fakes
