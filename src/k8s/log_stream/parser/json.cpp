/*
 * Reads a line as a single JSON object and accepts it as a log record only if it has a level or a
 * message key. The members are first sorted and freed of repeats; the level and message are picked
 * from that list, and what remains, apart from time stamps, becomes the fields in key order. The
 * list holds pointers into the parsed document, which has to stay alive throughout.
 */
#include "k8s/log_stream/parser/json.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/strict_json.hpp"
#include "k8s/log_stream/parser/keys.hpp"
#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

namespace {

// The order of these names sets no priority, because find_json_key goes through the members first.
// With both "msg" and "message" present, "message" sorts first and is the message, and "msg" stays
// as a field.
constexpr std::array<std::string_view, 7> kLevelKeys = {"level",     "lvl",    "severity", "levelname",
                                                        "log.level", "@level", "loglevel"};
constexpr std::array<std::string_view, 6> kMessageKeys = {"msg", "message", "@message", "short_message", "text", "event"};

// The reader takes numbers beyond the range of a double as infinities, which
// have no JSON text: such a line is not taken as JSON.
bool all_finite(const json::value& v) {
  // Looks inside nested arrays and objects too; the depth limit given to the parser bounds this
  // recursion.
  switch (v.kind()) {
    case json::kind::double_: return std::isfinite(v.get_double());
    case json::kind::array:
      return std::all_of(v.get_array().begin(), v.get_array().end(), [](const json::value& e) { return all_finite(e); });
    case json::kind::object:
      return std::all_of(v.get_object().begin(), v.get_object().end(),
                         [](const json::key_value_pair& kv) { return all_finite(kv.value()); });
    default: return true;
  }
}

// A numeric level is looked up by its JSON text, so 30 is tried as "30". Booleans, null, arrays
// and objects give no level.
LogLevel json_level(const json::value& v) {
  if (v.is_string()) return level_or_unrecognized(v.get_string());
  if (v.is_number()) return level_or_unrecognized(json_value_text(v));
  return LogLevel::Unrecognized;
}

}  // namespace

// Strings come out bare, without quotes or escapes; other values come out as JSON text.
std::string json_value_text(const json::value& v) {
  if (v.is_string()) return std::string(v.get_string());
  std::string out;
  write_sorted(v, out);
  return out;
}

// The pointers are valid only while `obj` lives and isn't modified.
std::vector<const json::key_value_pair*> sorted_members(const json::object& obj) {
  std::vector<const json::key_value_pair*> members;
  members.reserve(obj.size());
  for (const auto& kv : obj) members.push_back(&kv);
  // Stable, so that of two equal keys the later one ends up last.
  std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) {
    return std::string_view(a->key()) < std::string_view(b->key());
  });
  auto same_key = [](auto* a, auto* b) { return a->key() == b->key(); };
  std::vector<const json::key_value_pair*> unique;
  unique.reserve(members.size());
  // Equal keys are adjacent after the sort, so keeping a member only when the next key differs
  // keeps the last of each run.
  for (size_t i = 0; i < members.size(); ++i)
    if (i + 1 == members.size() || !same_key(members[i], members[i + 1])) unique.push_back(members[i]);
  return unique;
}

const json::key_value_pair* find_json_key(const std::vector<const json::key_value_pair*>& members,
                                          std::span<const std::string_view> names) {
  for (const auto* kv : members)
    for (auto name : names)
      if (iequals_ascii(kv->key(), name)) return kv;
  return nullptr;
}

std::optional<ParsedLine> parse_json(std::string_view plain) {
  std::string_view text = trim_unicode(plain);
  // A cheap test that spares ordinary text lines the cost of a full parse.
  if (text.empty() || text.front() != '{' || text.back() != '}') return std::nullopt;

  // Numbers keep their digits (the reader rounds each one once, correctly); a
  // repeated key keeps its last value. 128 levels at most.
  auto parsed = parse_strict_json(text, 129, RepeatedKeys::KeepLast);
  auto* value = std::get_if<json::value>(&parsed);
  if (!value || !value->is_object() || value->get_object().empty() || !all_finite(*value)) return std::nullopt;
  const json::value& doc = *value;

  auto members = sorted_members(doc.get_object());
  const auto* level_kv = find_json_key(members, kLevelKeys);
  const auto* message_kv = find_json_key(members, kMessageKeys);
  // Other objects are refused, which lets the caller go on to another format.
  if (!level_kv && !message_kv) return std::nullopt;

  ParsedLine line;
  if (level_kv) line.level = json_level(level_kv->value());
  if (message_kv) line.message = json_value_text(message_kv->value());
  for (const auto* kv : members) {
    // Compares pointers, not names, so a second level-like key is still shown as a field.
    // {"level":"info","msg":"up","port":80} leaves just port=80.
    if (kv == level_kv || kv == message_kv || is_timestamp_key(kv->key())) continue;
    line.fields.emplace_back(std::string(kv->key()), json_value_text(kv->value()));
  }
  return line;
}

}  // namespace tessaryn::log_stream
