#pragma once
// The parts of a resource watcher that need no cluster: closing an initial
// list against what the UI holds, and the abort command. The back-off
// between attempts is the watch stream's (platform/kube/watch_backoff.hpp).
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.hpp"
#include "command/text_channel.hpp"
#include "platform/kube/watch_backoff.hpp"
#include "k8s/watch_events.hpp"

namespace tessaryn {

// An initial list as it arrives, compared object by object with what the UI
// holds (uid_map, which does not change while a list is received) and kept as
// the text of the messages it will send, not as values: a list of any length
// is written while it is read, and its closing costs no more than sending.
// The "restarted" message is written in pieces that never move, and joined
// into the text the channel hands on a piece at a time (join_some), so that
// no single step of a long list copies all of it.
class InitialList {
 public:
  // One object of the list, in list order (already converted and typed).
  void add(json::value object, const UidMap& uid_map);
  // Joins the next piece of the "restarted" message for the channel; true
  // once it is whole. The list takes no more objects once joining began.
  bool join_some(Channel& channel);
  // Sends what the UI must learn: "applied" for changed objects, "deleted"
  // for vanished uids, then one "restarted" with the objects it did not hold
  // (joining what join_some has not). Afterwards uid_map holds exactly the
  // listed uids with their listed versions, and the list is empty again.
  void close(Channel& channel, UidMap& uid_map);
  void clear();

  // The size of the pieces.
  static constexpr std::size_t kPiece = 256 * 1024;

 private:
  void write(std::string_view text);

  UidMap seen_;                       // the listed uids with their versions
  std::vector<std::string> applied_;  // "applied" messages, written
  std::vector<std::string> pieces_;   // the "restarted" message, written so far
  std::size_t size_ = 0;              // ... and its length
  bool any_kept_ = false;
  // Joining: the message in the channel's frame (when it gave one), and the
  // pieces joined so far.
  bool joining_ = false;
  std::optional<TextFrame> frame_;
  std::string joined_;
  std::size_t pieces_joined_ = 0;
};

// The same for a list at hand.
void close_initial_list(Channel& channel, std::vector<json::value> objects, UidMap& uid_map);

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv);

}  // namespace tessaryn
