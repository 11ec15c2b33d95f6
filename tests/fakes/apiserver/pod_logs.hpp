#pragma once
// Container logs of the fake's pods. Lines carry the time they were written
// (RFC 3339 with nine fraction digits when asked for time stamps); reads take
// sinceSeconds and sinceTime (whole seconds, inclusive), previous and follow.
// A followed response sends appended lines as they come and obeys the end and
// drop marks appended after it opened.
//
// Control: POST /_fake/logs with {"namespace", "pod", "container", and any of
//   "lines": [text | {"text", "time", "invalidUtf8", "padTo"}],  appended now or
//                  at "time"; "padTo" pads the text with "x" to that many bytes
//   "previous": [same],  the log of the previous instance (absent: none, 400)
//   "end": true,          open followers end their response cleanly
//   "drop": "fragment",   open followers write the fragment and drop the connection
//   "stamps": "kubelet" | "fixed",  the form of this log's time stamps ("fixed")
//   "generate": {"count": N} | {"perSecond": R, "seconds": S}}
//                  N lines now, or R lines a second for S seconds, each line
//                  stamped with the moment it falls due; levels and formats
//                  (JSON, logfmt, plain, ANSI colours) mixed, the same for the
//                  same line number; with "texts": [text...] the lines are
//                  those texts in turn. Due lines are written whenever a read
//                  or an open follower comes by.
// DELETE /_fake/logs forgets every log.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

class PodLogs {
 public:
  using Clock = std::chrono::system_clock;

  // GET .../pods/{pod}/log once the pod is known to exist.
  Reply read(const std::string& ns, const std::string& pod, const std::map<std::string, std::string>& query);
  Reply control(const std::string& method, const std::string& body);
  void set_clock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

  struct Entry {
    enum class Kind { Line, End, Drop } kind = Kind::Line;
    Clock::time_point time;
    std::string text;
  };
  // Lines that fall due at a rate from a start (all at once for a rate of 0);
  // `made` of `total` written.
  struct Generator {
    Clock::time_point start;
    double per_second = 0;
    std::int64_t total = 0;
    std::int64_t made = 0;
    std::vector<std::string> texts;  // empty: the mixed lines
  };
  struct Log {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::optional<std::vector<Entry>> previous;
    bool kubelet_stamps = false;
    std::vector<Generator> generators;
    std::int64_t generated = 0;  // line number of the next generated line
    // Writes the generated lines due by `now`; the caller holds the mutex.
    void catch_up(Clock::time_point now);
  };

 private:
  std::shared_ptr<Log> log_of(const std::string& ns, const std::string& pod, const std::string& container);
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Log>> logs_;  // "ns/pod/container"
};

}  // namespace tessaryn::fakes
