// Watches of the fake: a replay of the history after the asked version, then
// the changes as they are recorded, until the watch's time is up.
#include <fmt/format.h>

#include "base/json_read.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/events.hpp"
#include "fakes/apiserver/json_fields.hpp"
#include "fakes/apiserver/portforward.hpp"
#include "fakes/apiserver/workloads.hpp"

namespace tessaryn::fakes {

namespace {
// Keeps the store and the watch history in step and streams that history to watchers. Commit and
// discard change the store first, then record the result under a key of group and plural, and the
// stream of watch_reply reads the lines after its position under the same key. Graceful deletions
// and churns have no timer: a poll of a served watch carries out what is due before it looks for
// new lines. That stream callback locks mutex_ itself, while commit, discard, watch_reply and
// watch_control take no lock and need the caller to hold it.
std::string bucket(const ResourceType& t) { return t.group + "/" + t.plural; }
}  // namespace

const json::object& ApiHandler::commit(const ResourceType& type, json::object object) {
  apply_defaults(type, object);
  const json::value* meta = object.if_contains("metadata");
  std::string ns = meta && meta->is_object() ? string_field(meta->get_object(), "namespace") : std::string();
  std::string name = meta && meta->is_object() ? string_field(meta->get_object(), "name") : std::string();
  // Copied before put replaces the object that current points to. Its presence decides between
  // MODIFIED and ADDED, and the record takes the old state beside the new.
  std::optional<json::object> previous;
  if (const json::object* current = store_.get(type, ns.empty() ? "default" : ns, name)) previous = *current;
  // A change keeps the object's identity unless it brings one of its own (an
  // object loaded again without uid is the same object, changed).
  if (previous && meta && meta->is_object()) {
    auto& m = object["metadata"].as_object();
    const auto& before = previous->at("metadata").as_object();
    for (const char* key : {"uid", "creationTimestamp"})
      if (string_field(m, key).empty())
        if (auto* v = before.if_contains(key)) m[key] = *v;
  }
  const json::object& stored = store_.put(type, std::move(object));
  history_.record(bucket(type), previous ? "MODIFIED" : "ADDED", stored, previous ? &*previous : nullptr);
  if (is_event_type(type)) mirror_event(type, stored);
  return stored;
}

// Uses put and record directly, because commit would mirror the copy back without end. A "v1"
// Event is copied to events.k8s.io/v1, and the other way round.
void ApiHandler::mirror_event(const ResourceType& type, const json::object& stored) {
  const ResourceType* other = catalogue_.by_kind(type.group.empty() ? "events.k8s.io/v1" : "v1", "Event");
  if (!other) return;
  const auto& meta = stored.at("metadata").as_object();
  std::string ns = string_field(meta, "namespace"), name = string_field(meta, "name");
  std::optional<json::object> previous;
  if (const json::object* current = store_.get(*other, ns, name)) previous = *current;
  std::string version = string_field(meta, "resourceVersion");
  const json::object& copy = store_.put(*other, event_in_other_group(type, stored), &version);
  history_.record(bucket(*other), previous ? "MODIFIED" : "ADDED", copy, previous ? &*previous : nullptr);
}

// The object goes at once, without a grace span. When nothing was there, no event is recorded and
// the result is empty.
std::optional<json::object> ApiHandler::discard(const ResourceType& type, const std::string& ns,
                                                const std::string& name) {
  auto gone = store_.remove(type, ns, name);
  if (gone) history_.record(bucket(type), "DELETED", *gone);
  if (gone && is_event_type(type))
    if (const ResourceType* other = catalogue_.by_kind(type.group.empty() ? "events.k8s.io/v1" : "v1", "Event"))
      if (auto copy = store_.remove(*other, ns, name)) history_.record(bucket(*other), "DELETED", *copy);
  // The group is tested too, because the metrics API also has a resource called pods.
  if (gone && type.group.empty() && type.plural == "pods") port_forwards_->pod_gone(ns, name);
  return gone;
}

const json::object& ApiHandler::begin_graceful_deletion(const ResourceType& type, const json::object& current) {
  json::object o = current;
  auto& meta = o["metadata"].as_object();
  // Fixed values for clients to read; the wait itself is grace_span_, counted from since on the
  // steady clock. The commit below shows watchers a MODIFIED event before the later DELETED.
  meta["deletionTimestamp"] = "2026-01-01T00:00:30Z";
  meta["deletionGracePeriodSeconds"] = 30;
  pending_deletions_.push_back(PendingDeletion{type, string_field(meta, "namespace"), string_field(meta, "name"),
                                               std::chrono::steady_clock::now()});
  return commit(type, std::move(o));
}

void ApiHandler::finish_graceful_deletions() {
  auto now = std::chrono::steady_clock::now();
  // The predicate removes the object itself, so discard must not touch pending_deletions_ while
  // this runs. The span is read here, so a new setting also applies to objects already waiting.
  std::erase_if(pending_deletions_, [&](const PendingDeletion& p) {
    if (now - p.since < grace_span_) return false;
    discard(p.type, p.ns, p.name);
    return true;
  });
}

bool ApiHandler::remove_object(const std::string& api_version, const std::string& kind, const std::string& ns,
                               const std::string& name) {
  // mutex_ is not recursive, so code that already holds it calls remove_locked.
  std::lock_guard lock(mutex_);
  return remove_locked(api_version, kind, ns, name);
}

bool ApiHandler::remove_locked(const std::string& api_version, const std::string& kind, const std::string& ns,
                               const std::string& name) {
  const ResourceType* type = catalogue_.by_kind(api_version, kind);
  return type && discard(*type, ns, name);
}

void ApiHandler::compact_history() {
  std::lock_guard lock(mutex_);
  history_.compact(store_.advance());
}

void ApiHandler::set_watch_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  // Read when a watch starts, so watches under way keep their span.
  watch_limit_ = limit;
}

void ApiHandler::set_gone_as_status(bool on) {
  std::lock_guard lock(mutex_);
  gone_as_status_ = on;
}

void ApiHandler::set_watch_end_at_once(bool on) {
  std::lock_guard lock(mutex_);
  watch_end_at_once_ = on;
}

void ApiHandler::set_watch_error(std::optional<WatchError> error) {
  std::lock_guard lock(mutex_);
  watch_error_ = std::move(error);
}

void ApiHandler::set_grace_span(std::chrono::milliseconds span) {
  std::lock_guard lock(mutex_);
  grace_span_ = span;
}

// The switches come in a fixed order: ending at once wins over the error event, and both answer
// before resourceVersion is looked at, so even an invalid one gets no 400 then.
Reply ApiHandler::watch_reply(const ResourceType& type, WatchFilter filter,
                              const std::map<std::string, std::string>& query) {
  auto q = [&](const char* k) {
    auto it = query.find(k);
    return it == query.end() ? std::string() : it->second;
  };
  if (watch_end_at_once_) return Reply{};  // 200 with an empty body
  if (watch_error_) {
    Reply r;
    auto line = std::make_shared<std::string>(error_event_line(watch_error_->code, watch_error_->message));
    // The first call gives the line and leaves it empty; the second finds it empty and ends the
    // body, so stream_for is only an upper bound.
    r.stream = [line](bool) -> std::optional<std::vector<std::string>> {
      if (line->empty()) return std::nullopt;
      return std::vector<std::string>{std::exchange(*line, std::string())};
    };
    r.stream_for = std::chrono::seconds(10);
    return r;
  }
  std::uint64_t from = 0;
  try {
    from = q("resourceVersion").empty() ? std::stoull(store_.resource_version()) : std::stoull(q("resourceVersion"));
  } catch (const std::exception&) {
    return status_reply(400, "invalid resourceVersion");
  }
  std::chrono::milliseconds span = watch_limit_;
  // The client can shorten the span but not exceed the limit: 7200 seconds under a limit of one
  // hour give one hour.
  if (auto t = q("timeoutSeconds"); !t.empty()) span = std::min(span, std::chrono::milliseconds(std::stoll(t) * 1000));
  bool bookmarks = q("allowWatchBookmarks") == "true";

  std::vector<std::string> probe;
  std::uint64_t last = 0;
  // Only the answer counts here; the lines are dropped and the stream reads them again from the
  // same position. A plain 410 is possible only now, before the body starts.
  bool kept = history_.lines_after(bucket(type), filter, from, probe, last);
  if (!kept && gone_as_status_) {
    Reply r = status_reply(410, fmt::format("too old resource version: {}", from));
    return r;
  }
  Reply r;
  r.stream_for = span;
  auto position = std::make_shared<std::uint64_t>(from);
  auto expired = std::make_shared<bool>(!kept);
  std::string b = bucket(type);
  std::string api_version = type.api_version(), kind = type.kind;
  r.stream = [this, position, expired, b, filter = std::move(filter), bookmarks, api_version, kind](bool final_call)
      -> std::optional<std::vector<std::string>> {
    std::lock_guard lock(mutex_);
    // Both run before the history is read, so their events are among this poll's lines.
    finish_graceful_deletions();
    advance_churns();
    std::vector<std::string> lines;
    if (*expired) {
      *expired = false;
      // After the error event the position becomes UINT64_MAX, which makes the next call end the
      // body.
      lines.push_back(expired_event_line(*position, history_.newest()));
      *position = UINT64_MAX;
      return lines;
    }
    if (*position == UINT64_MAX) return std::nullopt;
    std::uint64_t last = *position;
    if (!history_.lines_after(b, filter, *position, lines, last)) {
      if (gone_as_status_) return std::nullopt;  // the next watch gets the plain answer
      lines.push_back(expired_event_line(*position, history_.newest()));
      *position = UINT64_MAX;
      return lines;
    }
    *position = last;
    // The history was read under this same lock, so the client may resume from newest even if the
    // latest changes were of other types: with last at 40 and newest at 55, the bookmark says 55.
    if (final_call && bookmarks) lines.push_back(bookmark_line(api_version, kind, std::max(last, history_.newest())));
    return lines;
  };
  return r;
}

Reply ApiHandler::watch_control(const std::string& method, const std::string& path, const Incoming& in) {
  if (method != "POST") return status_reply(405, "POST only");
  json::object body = in.body.empty() ? json::object{} : read_json(in.body).as_object();
  if (path == "/_fake/watch/delete") {
    bool ok = remove_locked(string_field(body, "apiVersion"), string_field(body, "kind"), string_field(body, "namespace"),
                            string_field(body, "name"));
    return ok ? status_reply(200, "deleted") : status_reply(404, "no such object");
  }
  if (path == "/_fake/watch/compact") {
    history_.compact(store_.advance());
    return status_reply(200, "compacted");
  }
  if (path == "/_fake/watch/settings") {
    // A field that is absent or of another type leaves its setting as it was.
    if (auto* v = body.if_contains("limitMs"); v && v->is_int64()) watch_limit_ = std::chrono::milliseconds(v->as_int64());
    if (auto* v = body.if_contains("goneAsStatus"); v && v->is_bool()) gone_as_status_ = v->as_bool();
    if (auto* v = body.if_contains("graceMs"); v && v->is_int64()) grace_span_ = std::chrono::milliseconds(v->as_int64());
    if (auto* v = body.if_contains("endAtOnce"); v && v->is_bool()) watch_end_at_once_ = v->as_bool();
    // null turns the error event off, an absent field leaves it alone, and an object without an
    // integer code gets 410.
    if (auto* v = body.if_contains("errorEvent")) {
      if (v->is_null()) {
        watch_error_.reset();
      } else {
        const auto& e = v->as_object();
        auto* code = e.if_contains("code");
        watch_error_ = WatchError{code && code->is_int64() ? static_cast<unsigned>(code->as_int64()) : 410,
                                  string_field(e, "message")};
      }
    }
    return status_reply(200, "set");
  }
  return status_reply(404, "no such control endpoint");
}

}  // namespace tessaryn::fakes
