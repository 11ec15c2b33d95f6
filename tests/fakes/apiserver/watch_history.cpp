/*
 * Keeps a bounded, ordered log of object changes and turns it into the JSON lines a watch streams.
 * record() appends an event with its line already written, and lines_after() replays what follows
 * a given version through the watch's namespace and selectors. Versions must be recorded in
 * ascending order, because the replay finds its start by binary search. The free functions build
 * the lines that come from no stored event: errors and bookmarks.
 */
#include "fakes/apiserver/watch_history.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "fakes/apiserver/json_fields.hpp"

namespace tessaryn::fakes {

namespace {
std::string event_line(std::string_view type, const json::object& object) {
  return write_json(json::object{{"type", type}, {"object", object}});
}
}  // namespace

void WatchHistory::record(const std::string& bucket, std::string type, const json::object& object,
                          const json::object* previous) {
  const auto& meta = object.at("metadata").as_object();
  // The object must already carry the resourceVersion of this change; stoull throws on an empty or
  // non-numeric one.
  std::uint64_t rv = std::stoull(string_field(meta, "resourceVersion"));
  // Written before type is moved into the event in the next statement.
  std::string line = event_line(type, object);
  events_.push_back(Event{rv, bucket, string_field(meta, "namespace"), std::move(type), object,
                          previous ? std::optional<json::object>(*previous) : std::nullopt, std::move(line)});
  newest_ = rv;
  while (events_.size() > keep) {
    // The version of the last dropped event becomes the limit. A watch from exactly that version
    // can still be served, as it needs just the later ones.
    oldest_kept_ = events_.front().rv;
    events_.pop_front();
  }
}

void WatchHistory::compact(std::uint64_t now) {
  // After a compaction at 1500, a watch from 1499 is refused and one from 1500 starts with nothing
  // to replay.
  oldest_kept_ = now;
  newest_ = now;
  events_.clear();
}

bool WatchHistory::lines_after(const std::string& bucket, const WatchFilter& filter, std::uint64_t after,
                               std::vector<std::string>& lines, std::uint64_t& last) const {
  if (after < oldest_kept_) return false;
  last = after;
  // Events are kept in the order of their versions: skip those already seen at once.
  auto first = std::partition_point(events_.begin(), events_.end(), [&](const Event& e) { return e.rv <= after; });
  for (auto it = first; it != events_.end(); ++it) {
    const Event& e = *it;
    // Moves on for filtered-out events too, so the caller's next call does not go through them
    // again.
    last = e.rv;
    if (e.bucket != bucket || (filter.ns && e.ns != *filter.ns)) continue;
    if (!filter.selective) {
      lines.push_back(e.line);
      continue;
    }
    bool now = selected(e.object, filter.labels, filter.fields);
    // Other event types are judged by the object alone; a change needs both states to tell whether
    // it entered or left the selection.
    bool before = e.type == "MODIFIED" && e.previous && selected(*e.previous, filter.labels, filter.fields);
    if (e.type != "MODIFIED" || (now && before)) {
      if (now) lines.push_back(e.line);
    } else if (now) {
      lines.push_back(event_line("ADDED", e.object));
    } else if (before) {
      // The object as the watch last saw it, under the version of the change.
      json::object gone = *e.previous;
      gone["metadata"].as_object()["resourceVersion"] = std::to_string(e.rv);
      lines.push_back(event_line("DELETED", gone));
    }
  }
  return true;
}

std::string error_event_line(unsigned code, const std::string& message) {
  // Other codes get an empty reason.
  std::string_view reason = code == 410 ? "Expired" : code == 500 ? "InternalError" : "";
  return write_json(json::object{{"type", "ERROR"},
                                 {"object",
                                  {{"kind", "Status"},
                                   {"apiVersion", "v1"},
                                   {"metadata", json::object{}},
                                   {"status", "Failure"},
                                   {"message", message},
                                   {"reason", reason},
                                   {"code", code}}}});
}

std::string expired_event_line(std::uint64_t asked, std::uint64_t oldest) {
  return error_event_line(410, fmt::format("too old resource version: {} ({})", asked, oldest));
}

std::string bookmark_line(const std::string& api_version, const std::string& kind, std::uint64_t rv) {
  return write_json(json::object{
      {"type", "BOOKMARK"},
      {"object", {{"apiVersion", api_version}, {"kind", kind}, {"metadata", {{"resourceVersion", std::to_string(rv)}}}}}});
}

}  // namespace tessaryn::fakes
