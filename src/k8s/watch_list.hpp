#pragma once
// The parts of a resource watcher that need no cluster: closing an initial
// list against what the UI holds, and the abort command. The back-off
// between attempts is the watch stream's (platform/kube/watch_backoff.hpp).
#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "command/invoke.hpp"
#include "platform/kube/watch_backoff.hpp"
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

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv);

}  // namespace tessaryn
