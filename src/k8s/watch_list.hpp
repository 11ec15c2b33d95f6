#pragma once
// The parts of a resource watcher that need no cluster: closing an initial
// list against what the UI holds, the back-off between attempts, and the
// abort command.
#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "command/invoke.hpp"
#include "k8s/watch_events.hpp"

namespace tessaryn {

// An initial list as it arrives, compared object by object with what the UI
// holds (uid_map, which does not change while a list is received) and kept as
// the text of the messages it will send, not as values: a list of any length
// is written while it is read, and its closing costs no more than sending.
class InitialList {
 public:
  // One object of the list, in list order (already converted and typed).
  void add(json::value object, const UidMap& uid_map);
  // Sends what the UI must learn: "applied" for changed objects, "deleted"
  // for vanished uids, then one "restarted" with the objects it did not hold.
  // Afterwards uid_map holds exactly the listed uids with their listed
  // versions, and the list is empty again.
  void close(Channel& channel, UidMap& uid_map);
  void clear();

 private:
  UidMap seen_;                       // the listed uids with their versions
  std::vector<std::string> applied_;  // "applied" messages, written
  std::string restarted_;             // the "restarted" message, written so far
  bool any_kept_ = false;
};

// The same for a list at hand.
void close_initial_list(Channel& channel, std::vector<json::value> objects, UidMap& uid_map);

// Delays between failed watch attempts: 500 ms doubling to 60 s, each
// lengthened by a random fraction of itself; starts over after any event
// item and when 30 s passed since the previous delay was computed.
class WatchBackoff {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit WatchBackoff(std::uint64_t seed, Clock clock = nullptr);
  std::chrono::milliseconds next();
  void reset();

 private:
  std::mt19937_64 rng_;
  Clock clock_;
  std::chrono::milliseconds base_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv);

}  // namespace tessaryn
