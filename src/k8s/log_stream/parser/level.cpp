/*
 * Turns level words and numbers into LogLevel values and gives levels and formats their names.
 * parse_level strips the text, tries it as a number and only then looks it up in the word table.
 * Format lookup compares against format_name itself, so both directions share one set of names.
 */
#include "k8s/log_stream/parser/level.hpp"

#include "k8s/log_stream/parser/keys.hpp"
#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Fatal: return "FATAL";
    case LogLevel::Unrecognized: break;
  }
  return "UNRECOGNIZED";
}

std::string_view format_name(LogFormat format) {
  switch (format) {
    case LogFormat::Json: return "Json";
    case LogFormat::Logfmt: return "Logfmt";
    case LogFormat::Glog: return "Glog";
    case LogFormat::Logback: return "Logback";
    case LogFormat::Syslog: return "Syslog";
    case LogFormat::Python: break;
  }
  return "Python";
}

// Every name that format_name returns leads back to its format; an unknown or empty name gives
// nothing.
std::optional<LogFormat> format_from_name(std::string_view name) {
  for (LogFormat f : kLogFormats)
    if (iequals_ascii(name, format_name(f))) return f;
  return std::nullopt;
}

namespace {

bool is_level_punct(char c) { return c == '[' || c == ']' || c == ':'; }

// An unsigned 16-bit decimal number with an optional leading "+".
std::optional<unsigned> parse_u16(std::string_view s) {
  // One plus sign is dropped: "+30" reads as 30, while "++30" fails at the second sign and "+"
  // alone is empty.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the value at 655359 or below (65535 * 10 + 9), so a digit
    // string of any length cannot overflow.
    if (value > 65535) return std::nullopt;
  }
  return value;
}

struct LevelWord {
  std::string_view word;
  LogLevel level;
};

// The words are distinct and compared whole, so their order does not affect the result.
constexpr LevelWord kLevelWords[] = {
    {"V", LogLevel::Trace},        {"TRC", LogLevel::Trace},     {"TRACE", LogLevel::Trace},
    {"FINEST", LogLevel::Trace},   {"TRACING", LogLevel::Trace}, {"VERBOSE", LogLevel::Trace},
    {"D", LogLevel::Debug},        {"DBG", LogLevel::Debug},     {"FINE", LogLevel::Debug},
    {"DEBUG", LogLevel::Debug},    {"I", LogLevel::Info},        {"INF", LogLevel::Info},
    {"INFO", LogLevel::Info},      {"NOTICE", LogLevel::Info},   {"INFORMATION", LogLevel::Info},
    {"WRN", LogLevel::Warn},       {"WARN", LogLevel::Warn},     {"WARNING", LogLevel::Warn},
    {"E", LogLevel::Error},        {"ERR", LogLevel::Error},     {"ERROR", LogLevel::Error},
    {"SEVERE", LogLevel::Error},   {"F", LogLevel::Fatal},       {"FTL", LogLevel::Fatal},
    {"CRIT", LogLevel::Fatal},     {"FATAL", LogLevel::Fatal},   {"PANIC", LogLevel::Fatal},
    {"EMERG", LogLevel::Fatal},    {"ALERT", LogLevel::Fatal},   {"CRITICAL", LogLevel::Fatal},
};

}  // namespace

std::optional<LogLevel> parse_level(std::string_view text) {
  // White space goes first so that brackets and colons then stand at the very ends: " [warn]: "
  // becomes "warn".
  std::string_view s = trim_unicode(text);
  while (!s.empty() && is_level_punct(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_level_punct(s.back())) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  // The limits are tested in rising order, so each test needs only its upper bound: 30 passes 16
  // and 26 and stops below 36 as Info. A number above 65535 is no number here, matches no word
  // either and gives nothing.
  if (auto n = parse_u16(s)) {
    if (*n < 16) return LogLevel::Trace;
    if (*n < 26) return LogLevel::Debug;
    if (*n < 36) return LogLevel::Info;
    if (*n < 46) return LogLevel::Warn;
    if (*n < 56) return LogLevel::Error;
    return LogLevel::Fatal;
  }
  for (const auto& w : kLevelWords)
    if (iequals_ascii(s, w.word)) return w.level;
  return std::nullopt;
}

}  // namespace tessaryn::log_stream
