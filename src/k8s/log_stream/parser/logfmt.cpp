/*
 * Splits a line into key=value pairs and sorts them into level, message and other fields.
 * split_pairs is strict: one malformed token rejects the whole line, which keeps ordinary prose
 * out. parse_logfmt then asks for a telling key or enough pairs before it accepts the line.
 */
#include "k8s/log_stream/parser/logfmt.hpp"

#include "k8s/log_stream/parser/keys.hpp"
#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

namespace {

bool is_level_key(std::string_view k) { return is_one_of(k, {"lvl", "level", "loglevel", "severity", "levelname"}); }
bool is_message_key(std::string_view k) { return is_one_of(k, {"msg", "text", "event", "message"}); }

// A quote or backslash stands for itself; any other escaped character just loses its backslash.
char unescape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}

// The pairs of the line, or nothing when it is no logfmt. The separators are all
// ASCII, so scanning bytes finds the same boundaries as scanning characters.
std::optional<std::vector<LogField>> split_pairs(std::string_view s) {
  std::vector<LogField> pairs;
  size_t i = 0;
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return pairs;
    size_t key_end = s.find_first_of(" =", i);
    // A token needs a non-empty key directly followed by "=", so a bare word or "=x" rejects the
    // line.
    if (key_end == std::string_view::npos || s[key_end] == ' ' || key_end == i) return std::nullopt;
    std::string key(s.substr(i, key_end - i));
    i = key_end + 1;
    std::string value;
    if (i < s.size() && s[i] == '"') {
      ++i;
      // Blanks and "=" are plain text between the quotes. The closing quote ends the value even
      // without a blank after it: a="x"b=1 gives two pairs.
      while (true) {
        if (i >= s.size()) return std::nullopt;  // no closing quote
        char c = s[i++];
        if (c == '"') break;
        if (c == '\\') {
          if (i >= s.size()) return std::nullopt;
          value += unescape(s[i++]);
        } else {
          value += c;
        }
      }
    } else {
      // Only a blank ends an unquoted value, so "url=/a?b=1" stays one pair, and "a=" has an empty
      // value.
      size_t end = s.find(' ', i);
      if (end == std::string_view::npos) end = s.size();
      value.assign(s.substr(i, end - i));
      i = end;
    }
    pairs.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace

std::optional<ParsedLine> parse_logfmt(std::string_view plain) {
  auto pairs = split_pairs(trim_unicode(plain));
  if (!pairs || pairs->empty()) return std::nullopt;
  bool named = false;
  for (const auto& [k, v] : *pairs) named = named || is_level_key(k) || is_message_key(k);
  // Without a level or message key, "a=1 b=2" is refused and "a=1 b=2 c=3" is accepted.
  if (!named && pairs->size() < 3) return std::nullopt;

  ParsedLine line;
  bool have_level = false, have_message = false;
  // The first level key and the first message key win; later ones become fields, so "msg=a msg=b"
  // gives the message "a" and a field msg=b. Time stamp pairs are dropped.
  for (auto& [k, v] : *pairs) {
    if (!have_level && is_level_key(k)) {
      have_level = true;
      line.level = level_or_unrecognized(v);
    } else if (!have_message && is_message_key(k)) {
      have_message = true;
      line.message = std::move(v);
    } else if (!is_timestamp_key(k)) {
      line.fields.emplace_back(std::move(k), std::move(v));
    }
  }
  return line;
}

}  // namespace tessaryn::log_stream
