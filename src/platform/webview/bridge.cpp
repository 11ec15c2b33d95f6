/*
 * Decides which page messages become calls, and builds the messages that go back.
 * check_page_message parses the text and recovers the call id first, then looks at the origin, the
 * parse result, the key and the shape in that order; the first failure leaves a refusal and no
 * call. Requests for standard menu items use the same key comparison. No state is kept here: key
 * and origin are passed in each time.
 */
#include "platform/webview/bridge.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <boost/json/basic_parser_impl.hpp>

#include <fmt/format.h>

#include <optional>

#include "base/json_handler.hpp"
#include "base/json_read.hpp"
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
  // bytes is uninitialised until this succeeds, so a failure must not reach the formatting below.
  if (RAND_bytes(bytes, sizeof bytes) != 1) panic("the system's random generator failed");
  std::string out;
  // The zero padding keeps two digits a byte (10 gives "0a"), so the key has 32 characters
  // whatever the bytes are.
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

namespace {
// A call id is a whole number from 1 to 2^53 - 1; the page's numbers may arrive
// as doubles. 0 when v is none.
std::uint64_t call_id_of(const json::value* v) {
  if (!v) return 0;
  if (v->is_uint64()) return v->get_uint64();
  if (v->is_int64()) return v->get_int64() > 0 ? static_cast<std::uint64_t>(v->get_int64()) : 0;
  // The range tests come first because converting an out-of-range double to an integer is
  // undefined; NaN fails them too. 3.0 gives 3, while 3.5 differs from its truncation and gives 0.
  if (v->is_double() && v->get_double() >= 1 && v->get_double() < 9007199254740992.0 &&
      v->get_double() == static_cast<double>(static_cast<std::uint64_t>(v->get_double())))
    return static_cast<std::uint64_t>(v->get_double());
  return 0;
}

// Reads the top-level "id" of a message that does not parse as a whole, as far
// as the text goes before its fault, so that the call can still be answered.
struct IdProbe : JsonHandlerBase {
  // Containers open at this point; 1 is directly inside the outermost, so an "id" within args is
  // not taken for the call's.
  std::size_t depth = 0;
  std::string key;  // the last top-level key
  // A later top-level numeric "id" replaces an earlier one; an "id" of another type leaves it as
  // it was.
  std::optional<json::value> id;

  bool number(json::value v) {
    if (depth == 1 && key == "id") id = std::move(v);
    return true;
  }
  bool on_array_begin(json::error_code&) { return ++depth, true; }
  bool on_array_end(std::size_t, json::error_code&) { return --depth, true; }
  bool on_object_begin(json::error_code&) { return ++depth, true; }
  bool on_object_end(std::size_t, json::error_code&) { return --depth, true; }
  bool on_string_part(json::string_view, std::size_t, json::error_code&) { return true; }
  bool on_string(json::string_view, std::size_t, json::error_code&) { return true; }
  // n counts the key's characters so far, s included.
  bool on_key_part(json::string_view s, std::size_t n, json::error_code&) {
    if (depth == 1) {
      // The two are equal only on a key's first part, so the previous key is dropped here. A key
      // arriving as "i" (n 1) and "d" (n 2) is still joined to "id".
      if (n == s.size()) key.clear();
      key.append(s.data(), s.size());
    }
    return true;
  }
  bool on_key(json::string_view s, std::size_t n, json::error_code& ec) { return on_key_part(s, n, ec); }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) { return number(i); }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) { return number(u); }
  bool on_double(double d, json::string_view, json::error_code&) { return number(d); }
  bool on_bool(bool, json::error_code&) { return true; }
  bool on_null(json::error_code&) { return true; }
};

std::uint64_t probe_call_id(std::string_view text) {
  std::uint64_t id = 0;
  on_parse_stack(text, [&] {
    json::basic_parser<IdProbe> probe(json_read_options());
    json::error_code ec;
    // false says that no more text follows. ec is not looked at: the text is already known to be
    // faulty, and what counts is what the handler collected before the fault.
    probe.write_some(false, text.data(), text.size(), ec);
    const auto& seen = probe.handler().id;
    id = call_id_of(seen ? &*seen : nullptr);
  });
  return id;
}
}  // namespace

CheckedMessage check_page_message(std::string_view message_json, std::string_view key, std::string_view page_url,
                                  std::string_view origin) {
  CheckedMessage out;
  boost::system::error_code ec;
  json::value v = read_json(message_json, ec);
  json::object* o = v.if_object();
  // Read ahead of the checks so that each refusal below can carry the id.
  out.id = ec ? probe_call_id(message_json) : call_id_of(o ? o->if_contains("id") : nullptr);
  if (!is_url_of(origin, page_url)) {
    out.refusal = "invoke refused: the page is not the application's own";
    return out;
  }
  if (ec) {
    out.refusal = "invoke refused: the message could not be parsed: " + ec.message();
    return out;
  }
  const json::value* k = o ? o->if_contains("key") : nullptr;
  if (!k || !k->is_string() || !invoke_key_matches(k->get_string(), key)) {
    out.refusal = "invoke refused: missing or wrong invoke key";
    return out;
  }
  // o is non-null from here on, since k could only be found through it.
  const json::value* cmd = o->if_contains("cmd");
  json::value* args = o->if_contains("args");
  // Missing or null args are accepted and become an empty object below, so whoever takes the call
  // can rely on an object; an array or a string is refused.
  if (out.id == 0 || !cmd || !cmd->is_string() || (args && !args->is_object() && !args->is_null())) {
    out.refusal = "invoke refused: malformed message";
    return out;
  }
  PageCall call;
  call.id = out.id;
  call.command = std::string(cmd->get_string());
  call.args = args && args->is_object() ? std::move(*args) : json::value(json::object{});
  out.call = std::move(call);
  return out;
}

bool invoke_key_matches(std::string_view given, std::string_view key) {
  // CRYPTO_memcmp reads key.size() bytes from both sides, so the sizes must agree before it runs.
  return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

std::optional<std::string> standard_item_request(const json::value& message, std::string_view key) {
  const json::object* o = message.if_object();
  const json::value* given = o ? o->if_contains("key") : nullptr;
  const json::value* id = o ? o->if_contains("standard") : nullptr;
  if (!given || !given->is_string() || !invoke_key_matches(given->get_string(), key)) return std::nullopt;
  if (!id || !id->is_string() || !standard_item_has_shortcut(id->get_string())) return std::nullopt;
  return std::string(id->get_string());
}

bool is_facility_command(std::string_view command) { return command.starts_with("plugin:"); }

bool facility_granted(std::string_view window_label) {
  for (auto pattern : granted_window_patterns())
    if (glob_match(pattern, window_label)) return true;
  return false;
}

// The body is moved in last: a brace list of members would copy it, and it
// may be as deep as the reader takes.
namespace {
json::object with_body(json::object head, std::string_view key, json::value body) {
  // emplace keeps a member that already exists, so head must not hold key yet or the body would be
  // lost.
  head.emplace(key, std::move(body));
  return head;
}
}  // namespace

json::object resolve_message(std::uint64_t call, json::value value) {
  return with_body({{"kind", "resolve"}, {"call", call}}, "value", std::move(value));
}
json::object reject_message(std::uint64_t call, json::value error) {
  return with_body({{"kind", "reject"}, {"call", call}}, "value", std::move(error));
}
json::object channel_message(std::uint64_t channel, json::value message) {
  return with_body({{"kind", "channel"}, {"channel", channel}}, "message", std::move(message));
}
json::object event_message(std::string_view event, std::string_view target, json::value payload) {
  return with_body({{"kind", "event"}, {"event", event}, {"target", target}}, "payload", std::move(payload));
}

}  // namespace tessaryn::webview
