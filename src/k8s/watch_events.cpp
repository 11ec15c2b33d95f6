/*
 * Builds the JSON messages a watcher sends to the UI and filters single object changes through the
 * uid map. send_applied and send_deleted strip the object, compare its uid with the map and update
 * the map before they send, so a repeated version or an unknown uid yields no message. A deletion
 * passes through watch_event_to_json, while an applied object is written directly as text.
 */
#include "k8s/watch_events.hpp"

#include "command/text_channel.hpp"

namespace tessaryn {

namespace {
// Merges several lambdas into one visitor: each brings its own call operator, and the using
// declaration lets overload resolution choose among them by event type.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// An absent value becomes an explicit null, so a "deleted" message has its namespace and name keys
// even when the object gave neither.
json::value optional_text(const std::optional<std::string>& s) {
  return s ? json::value(json::string(*s)) : json::value(nullptr);
}
}  // namespace

std::optional<std::string> metadata_string(const json::value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const json::value* meta = object.get_object().if_contains("metadata");
  if (!meta || !meta->is_object()) return std::nullopt;
  const json::value* v = meta->get_object().if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

void strip_managed_fields(json::value& object) {
  if (!object.is_object()) return;
  if (auto* meta = object.get_object().if_contains("metadata"); meta && meta->is_object())
    meta->get_object().erase("managedFields");
}

// Takes the event by value so that the visitor may move the object or the array out of it instead
// of copying a whole JSON tree.
json::value watch_event_to_json(WatchEvent event) {
  json::object o;
  std::visit(overloaded{
                 [&](watch_event::Applied& e) {
                   o["action"] = "applied";
                   o["object"] = std::move(e.object);
                 },
                 [&](watch_event::Deleted& e) {
                   o["action"] = "deleted";
                   o["namespace"] = optional_text(e.name_space);
                   o["name"] = optional_text(e.name);
                   o["uid"] = e.uid;
                 },
                 [&](watch_event::Restarted& e) {
                   o["action"] = "restarted";
                   o["objects"] = std::move(e.objects);
                 },
                 [&](watch_event::Connected&) { o["action"] = "connected"; },
                 [&](watch_event::Error& e) {
                   o["action"] = "error";
                   o["code"] = e.code;
                   o["message"] = e.message;
                 },
             },
             event);
  return o;
}

bool send_watch_event(Channel& channel, WatchEvent event) {
  return channel.send(watch_event_to_json(std::move(event)));
}

void send_applied(Channel& channel, json::value object, UidMap& uid_map) {
  strip_managed_fields(object);
  auto uid = metadata_string(object, "uid").value_or("");
  auto version = metadata_string(object, "resourceVersion").value_or("");
  auto it = uid_map.find(uid);
  // Versions are compared for equality, not order. With uid "a" held at "7", another "7" is
  // dropped, while "8" replaces the entry and is sent.
  if (it != uid_map.end() && it->second == version) return;
  if (it != uid_map.end()) it->second = std::move(version);
  else uid_map.emplace(uid, std::move(version));
  // Written here as watch_event_to_json would build it, without the value around it.
  std::string message = R"({"action":"applied","object":)";
  message += write_json(object);
  message += '}';
  release_json(std::move(object));
  send_json_text(channel, std::move(message));
}

void send_deleted(Channel& channel, json::value object, UidMap& uid_map) {
  strip_managed_fields(object);
  auto uid = metadata_string(object, "uid").value_or("");
  auto it = uid_map.find(uid);
  // The UI was not told of this uid, so there is nothing to withdraw. This also makes a second
  // deletion of the same object silent.
  if (it == uid_map.end()) return;
  uid_map.erase(it);
  send_watch_event(channel, watch_event::Deleted{metadata_string(object, "namespace"),
                                                  metadata_string(object, "name"), std::move(uid)});
}

}  // namespace tessaryn
