/*
 * Sorts the objects of an initial list as they arrive: new ones join the "restarted" text, changed
 * ones get an "applied" message, unchanged ones are just remembered. close then works out the
 * vanished uids, sends everything and puts the listed versions in place of the uid map. join_some
 * may be called before close to spread the copying over several steps. The abort command here
 * cancels a watcher through the registry.
 */
#include "k8s/watch_list.hpp"

#include <algorithm>

#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/text_channel.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kRestartedHead = R"({"action":"restarted","objects":[)";
}  // namespace

void InitialList::write(std::string_view text) {
  // A piece is never grown past its reserved capacity, so appending does not move its text. With
  // 200 KiB used of 256, a text of 100 KiB starts a new piece; a text longer than kPiece gets a
  // piece of its own length.
  if (pieces_.empty() || pieces_.back().capacity() - pieces_.back().size() < text.size())
    pieces_.emplace_back().reserve(std::max(kPiece, text.size()));
  pieces_.back() += text;
  size_ += text.size();
}

void InitialList::add(json::value object, const UidMap& uid_map) {
  auto uid = metadata_string(object, "uid").value_or("");
  auto rv = metadata_string(object, "resourceVersion").value_or("");
  // Against the objects listed before it, then what the UI holds, as if the
  // map were brought up to date object by object.
  const std::string* known = nullptr;
  if (!uid_map.empty()) {
    if (auto it = seen_.find(uid); it != seen_.end()) known = &it->second;
    else if (auto held = uid_map.find(uid); held != uid_map.end()) known = &held->second;
  }
  if (!known) {
    if (size_ == 0) write(kRestartedHead);
    if (any_kept_) write(",");
    write(write_json(object));
    any_kept_ = true;
  } else if (*known != rv) {
    std::string& m = applied_.emplace_back(R"({"action":"applied","object":)");
    m += write_json(object);
    m += '}';
  }
  // Must follow the comparison above, since known may point at the very entry that is overwritten
  // here.
  seen_.insert_or_assign(std::move(uid), std::move(rv));
  release_json(std::move(object));
}

bool InitialList::join_some(Channel& channel) {
  if (!joining_) {
    joining_ = true;
    // A list that put nothing into the message still needs the head, giving an empty "objects"
    // array.
    if (size_ == 0) write(kRestartedHead);
    write("]}");
    auto* text = dynamic_cast<TextChannel*>(&channel);
    frame_ = text ? text->frame(size_) : std::nullopt;
    // Without a frame a single piece already is the message, so it is moved rather than copied.
    if (!frame_ && pieces_.size() == 1) {
      joined_ = std::move(pieces_.front());
      pieces_joined_ = 1;
      return true;
    }
    joined_.reserve(size_ + (frame_ ? frame_->head.size() + frame_->tail.size() + frame_->spare : 0));
    if (frame_) joined_ += frame_->head;
  }
  if (pieces_joined_ < pieces_.size()) {
    joined_ += pieces_[pieces_joined_];
    pieces_[pieces_joined_++] = {};
    // With three pieces the calls return false, false and true; further calls change nothing and
    // return true.
    if (pieces_joined_ < pieces_.size()) return false;
    if (frame_) joined_ += frame_->tail;
  }
  return true;
}

void InitialList::close(Channel& channel, UidMap& uid_map) {
  while (!join_some(channel)) {
  }
  // With a at 1 and b at 1 held, and a at 2 and c at 1 listed, this sends applied a, deleted b,
  // then restarted with c. The deletions need the old map, so it is replaced after them.
  for (auto& m : applied_) send_json_text(channel, std::move(m));
  for (const auto& [uid, rv] : uid_map)
    if (!seen_.count(uid)) send_watch_event(channel, watch_event::Deleted{std::nullopt, std::nullopt, uid});
  uid_map = std::move(seen_);
  if (frame_) dynamic_cast<TextChannel&>(channel).send_framed(std::move(joined_));
  else send_json_text(channel, std::move(joined_));
  clear();
}

void InitialList::clear() {
  seen_ = {};
  applied_.clear();
  pieces_.clear();
  size_ = 0;
  any_kept_ = false;
  joining_ = false;
  frame_.reset();
  joined_ = {};
  pieces_joined_ = 0;
}

void close_initial_list(Channel& channel, std::vector<json::value> objects, UidMap& uid_map) {
  InitialList list;
  for (auto& o : objects) list.add(std::move(o), uid_map);
  list.close(channel, uid_map);
}

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  {
    // The inner block releases the registry lock before the command is answered.
    auto reg = inv.app->state->resource_watchers.lock("cannot lock resource_watchers");
    cancel_watcher(*reg, inv.window_label, id);
  }
  inv.resolver.resolve(nullptr);
  co_return;
}

}  // namespace tessaryn
