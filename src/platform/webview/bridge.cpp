#include "platform/webview/bridge.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "platform/webview/menu_model.hpp"
#include "platform/webview/permissions.hpp"
#include "platform/webview/shell.hpp"

namespace tessaryn::webview {

bool is_url_of(std::string_view origin, std::string_view url) {
  if (!url.starts_with(origin)) return false;
  std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string random_invoke_key() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) panic("the system's random generator failed");
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

CheckedMessage check_page_message(std::string_view message_json, std::string_view key, std::string_view page_url,
                                  std::string_view origin) {
  CheckedMessage out;
  if (!is_url_of(origin, page_url)) {
    out.refusal = "invoke refused: the page is not the application's own";
    return out;
  }
  boost::system::error_code ec;
  json::value v = json::parse(message_json, ec);
  const json::object* o = !ec ? v.if_object() : nullptr;
  const json::value* k = o ? o->if_contains("key") : nullptr;
  if (!k || !k->is_string() || k->get_string().size() != key.size() ||
      CRYPTO_memcmp(k->get_string().data(), key.data(), key.size()) != 0) {
    out.refusal = "invoke refused: missing or wrong invoke key";
    return out;
  }
  const json::value* id = o->if_contains("id");
  const json::value* cmd = o->if_contains("cmd");
  const json::value* args = o->if_contains("args");
  std::uint64_t call_id = 0;
  if (id && id->is_uint64()) call_id = id->get_uint64();
  else if (id && id->is_int64() && id->get_int64() > 0) call_id = static_cast<std::uint64_t>(id->get_int64());
  else if (id && id->is_double() && id->get_double() >= 1 && id->get_double() < 9007199254740992.0 &&
           id->get_double() == static_cast<double>(static_cast<std::uint64_t>(id->get_double())))
    call_id = static_cast<std::uint64_t>(id->get_double());
  if (call_id == 0 || !cmd || !cmd->is_string() || (args && !args->is_object() && !args->is_null())) {
    out.refusal = "invoke refused: malformed message";
    return out;
  }
  PageCall call;
  call.id = call_id;
  call.command = std::string(cmd->get_string());
  call.args = args && args->is_object() ? *args : json::value(json::object{});
  out.call = std::move(call);
  return out;
}

std::optional<std::string> standard_item_request(const json::value& message, std::string_view key) {
  const json::object* o = message.if_object();
  const json::value* given = o ? o->if_contains("key") : nullptr;
  const json::value* id = o ? o->if_contains("standard") : nullptr;
  if (!given || !given->is_string() || given->get_string().size() != key.size() ||
      CRYPTO_memcmp(given->get_string().data(), key.data(), key.size()) != 0)
    return std::nullopt;
  if (!id || !id->is_string() || !standard_item_has_shortcut(id->get_string())) return std::nullopt;
  return std::string(id->get_string());
}

bool is_facility_command(std::string_view command) { return command.starts_with("plugin:"); }

bool facility_granted(std::string_view window_label) {
  for (auto pattern : granted_window_patterns())
    if (glob_match(pattern, window_label)) return true;
  return false;
}

json::object resolve_message(std::uint64_t call, json::value value) {
  return {{"kind", "resolve"}, {"call", call}, {"value", std::move(value)}};
}
json::object reject_message(std::uint64_t call, json::value error) {
  return {{"kind", "reject"}, {"call", call}, {"value", std::move(error)}};
}
json::object channel_message(std::uint64_t channel, json::value message) {
  return {{"kind", "channel"}, {"channel", channel}, {"message", std::move(message)}};
}
json::object event_message(std::string_view event, std::string_view target, json::value payload) {
  return {{"kind", "event"}, {"event", event}, {"target", target}, {"payload", std::move(payload)}};
}

}  // namespace tessaryn::webview
