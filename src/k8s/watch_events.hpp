#pragma once
// The messages a resource watcher sends to the UI, and the senders of single
// object changes that keep the watcher's uidMap.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

// uid -> resourceVersion of every object the UI was last told about.
using UidMap = std::unordered_map<std::string, std::string>;

namespace watch_event {
struct Applied { json::value object; };
struct Deleted { std::optional<std::string> name_space; std::optional<std::string> name; std::string uid; };
struct Restarted { json::array objects; };
struct Connected {};
struct Error { std::uint16_t code = 0; std::string message; };
}  // namespace watch_event

using WatchEvent = std::variant<watch_event::Applied, watch_event::Deleted, watch_event::Restarted,
                                watch_event::Connected, watch_event::Error>;

json::value watch_event_to_json(WatchEvent event);
// False when the message could not be sent (callers go on regardless).
bool send_watch_event(Channel& channel, WatchEvent event);

void strip_managed_fields(json::value& object);

void send_applied(Channel& channel, json::value object, UidMap& uid_map);
void send_deleted(Channel& channel, json::value object, UidMap& uid_map);

// metadata.{key} as text, when present.
std::optional<std::string> metadata_string(const json::value& object, std::string_view key);

}  // namespace tessaryn
