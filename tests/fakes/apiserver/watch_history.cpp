#include "fakes/apiserver/watch_history.hpp"

#include <fmt/format.h>

namespace tessaryn::fakes {

namespace {
std::string text_in(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}
}  // namespace

void WatchHistory::record(const std::string& bucket, std::string type, const json::object& object) {
  const auto& meta = object.at("metadata").as_object();
  std::uint64_t rv = std::stoull(text_in(meta, "resourceVersion"));
  events_.push_back(Event{rv, bucket, text_in(meta, "namespace"),
                          write_json(json::object{{"type", std::move(type)}, {"object", object}})});
  newest_ = rv;
  while (events_.size() > keep) {
    oldest_kept_ = events_.front().rv;
    events_.pop_front();
  }
}

void WatchHistory::compact(std::uint64_t now) {
  oldest_kept_ = now;
  newest_ = now;
  events_.clear();
}

bool WatchHistory::lines_after(const std::string& bucket, const std::optional<std::string>& ns, std::uint64_t after,
                               std::vector<std::string>& lines, std::uint64_t& last) const {
  if (after < oldest_kept_) return false;
  last = after;
  for (const auto& e : events_) {
    if (e.rv <= after) continue;
    last = e.rv;
    if (e.bucket != bucket || (ns && e.ns != *ns)) continue;
    lines.push_back(e.line);
  }
  return true;
}

std::string expired_event_line(std::uint64_t asked, std::uint64_t oldest) {
  return write_json(json::object{
      {"type", "ERROR"},
      {"object",
       {{"kind", "Status"}, {"apiVersion", "v1"}, {"metadata", json::object{}}, {"status", "Failure"},
        {"message", fmt::format("too old resource version: {} ({})", asked, oldest)}, {"reason", "Expired"},
        {"code", 410}}}});
}

std::string bookmark_line(const std::string& api_version, const std::string& kind, std::uint64_t rv) {
  return write_json(json::object{
      {"type", "BOOKMARK"},
      {"object", {{"apiVersion", api_version}, {"kind", kind}, {"metadata", {{"resourceVersion", std::to_string(rv)}}}}}});
}

}  // namespace tessaryn::fakes
