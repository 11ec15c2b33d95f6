#pragma once
// The shared vocabulary of the log parsers: levels, the parsed line that every
// format parser returns, and the structured formats in their trial order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaryn::log_stream {

enum class LogLevel : std::uint8_t { Trace, Debug, Info, Warn, Error, Fatal, Unrecognized };

// "TRACE" ... "UNRECOGNIZED", the names the UI receives.
std::string_view level_name(LogLevel level);

using LogField = std::pair<std::string, std::string>;

struct ParsedLine {
  std::string message;
  std::vector<LogField> fields;  // in the order the format gives them; keys may repeat
  LogLevel level = LogLevel::Unrecognized;
};

enum class LogFormat : std::uint8_t { Json, Logfmt, Glog, Logback, Syslog, Python };

inline constexpr std::array<LogFormat, 6> kLogFormats = {LogFormat::Json,    LogFormat::Logfmt, LogFormat::Glog,
                                                         LogFormat::Logback, LogFormat::Syslog, LogFormat::Python};

std::string_view format_name(LogFormat format);
// The format with this name, ignoring ASCII case.
std::optional<LogFormat> format_from_name(std::string_view name);

// The level that a level word or number stands for, or nothing. Numbers are
// bands of ten (below 16 TRACE ... 56 and above FATAL); words are compared whole,
// ignoring ASCII case, after white space and surrounding "[", "]", ":" are removed.
std::optional<LogLevel> parse_level(std::string_view text);

inline LogLevel level_or_unrecognized(std::string_view text) {
  return parse_level(text).value_or(LogLevel::Unrecognized);
}

}  // namespace tessaryn::log_stream
