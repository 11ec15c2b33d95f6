#pragma once
// The fake's change history for watches: every stored or removed object as an
// event under the resourceVersion it was given, kept for a bounded number of
// events (or until compacted). A watch from a resourceVersion replays what
// followed it, then the changes as they come, each seen through the watch's
// selectors: an object that stops matching is DELETED for the watch, one that
// starts matching ADDED.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/selectors.hpp"

namespace tessaryn::fakes {

// What one watch sees of a resource type.
struct WatchFilter {
  std::optional<std::string> ns;  // absent: every namespace
  LabelSelector labels;
  FieldSelector fields;
  bool selective = false;  // a label or field selector was given
};

class WatchHistory {
 public:
  // `previous` is the object a MODIFIED event replaced.
  void record(const std::string& bucket, std::string type, const json::object& object,
              const json::object* previous = nullptr);
  // Forgets every event: watches from a version before `now` get 410.
  void compact(std::uint64_t now);
  // The event lines after `after` for the bucket that the filter lets through;
  // false when events after it are no longer kept.
  bool lines_after(const std::string& bucket, const WatchFilter& filter, std::uint64_t after,
                   std::vector<std::string>& lines, std::uint64_t& last) const;
  std::size_t keep = 10'000;
  std::uint64_t newest() const { return newest_; }

 private:
  struct Event {
    std::uint64_t rv;
    std::string bucket, ns, type;
    json::object object;
    std::optional<json::object> previous;
    std::string line;  // as seen by a watch without selectors
  };
  std::deque<Event> events_;
  std::uint64_t oldest_kept_ = 0;  // events with rv <= this are gone
  std::uint64_t newest_ = 0;
};

// The in-stream error of a watch whose version has left the history.
std::string expired_event_line(std::uint64_t asked, std::uint64_t oldest);
// An in-stream error with this code and message.
std::string error_event_line(unsigned code, const std::string& message);
std::string bookmark_line(const std::string& api_version, const std::string& kind, std::uint64_t rv);

}  // namespace tessaryn::fakes
