#pragma once
// The page side of IPC as the shell sees it: the per-launch invoke key, the
// check of every page message before anything of the program runs, and the
// messages the shell sends back to a page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::webview {

// 128 random bits from the system's CSPRNG, as 32 hex digits.
std::string random_invoke_key();

struct PageCall {
  std::uint64_t id = 0;
  std::string command;
  json::value args;  // an object
};

struct CheckedMessage {
  std::optional<PageCall> call;
  std::string refusal;  // set when call is empty
  // The call's id wherever it could be read, refused or not (0: unreadable):
  // a refused call with an id is answered with the refusal.
  std::uint64_t id = 0;
};

// Whether a page's key is the launch's, compared in constant time.
bool invoke_key_matches(std::string_view given, std::string_view key);

// Accepts {"key", "id", "cmd", "args"} from a page at page_url only with the
// launch's key and only from the application's own origin.
CheckedMessage check_page_message(std::string_view message_json, std::string_view key, std::string_view page_url,
                                  std::string_view origin = "app://localhost");

// A page's shortcut for a standard menu item: {"key", "standard": id}. The
// item's id when the message carries the launch's key and names a standard
// item that has a shortcut; nothing otherwise.
std::optional<std::string> standard_item_request(const json::value& message, std::string_view key);

// Facility commands ("plugin:{facility}|{command}") are granted to the
// application's windows: labels "main" and "main-*".
bool is_facility_command(std::string_view command);
bool facility_granted(std::string_view window_label);

// Messages to a page, as the bridge script reads them.
json::object resolve_message(std::uint64_t call, json::value value);
json::object reject_message(std::uint64_t call, json::value error);
json::object channel_message(std::uint64_t channel, json::value message);
json::object event_message(std::string_view event, std::string_view target, json::value payload);

}  // namespace tessaryn::webview
