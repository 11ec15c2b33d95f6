#include "k8s/watch_list.hpp"

#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/text_channel.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kRestartedHead = R"({"action":"restarted","objects":[)";
}  // namespace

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
    if (restarted_.empty()) restarted_ = kRestartedHead;
    if (any_kept_) restarted_ += ',';
    restarted_ += write_json(object);
    any_kept_ = true;
  } else if (*known != rv) {
    std::string& m = applied_.emplace_back(R"({"action":"applied","object":)");
    m += write_json(object);
    m += '}';
  }
  seen_.insert_or_assign(std::move(uid), std::move(rv));
  release_json(std::move(object));
}

void InitialList::close(Channel& channel, UidMap& uid_map) {
  for (auto& m : applied_) send_json_text(channel, std::move(m));
  for (const auto& [uid, rv] : uid_map)
    if (!seen_.count(uid)) send_watch_event(channel, watch_event::Deleted{std::nullopt, std::nullopt, uid});
  uid_map = std::move(seen_);
  if (restarted_.empty()) restarted_ = kRestartedHead;
  restarted_ += "]}";
  send_json_text(channel, std::move(restarted_));
  clear();
}

void InitialList::clear() {
  seen_ = {};
  applied_.clear();
  restarted_ = {};
  any_kept_ = false;
}

void close_initial_list(Channel& channel, std::vector<json::value> objects, UidMap& uid_map) {
  InitialList list;
  for (auto& o : objects) list.add(std::move(o), uid_map);
  list.close(channel, uid_map);
}

boost::asio::awaitable<void> cmd_abort_watcher(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  {
    auto reg = inv.app->state->resource_watchers.lock("cannot lock resource_watchers");
    cancel_watcher(*reg, inv.window_label, id);
  }
  inv.resolver.resolve(nullptr);
  co_return;
}

}  // namespace tessaryn
