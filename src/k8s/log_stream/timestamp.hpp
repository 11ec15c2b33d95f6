#pragma once
// Time stamps of log lines: RFC 3339 texts read and written again in UTC.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/rfc3339.hpp"

namespace tessaryn::log_stream {

// YYYY-MM-DDTHH:MM:SS, then "." and the nanoseconds without trailing zeros when
// there are any, then "Z" (12:00:00.500 is 12:00:00.5Z).
std::string render_utc(SysNanos t);

// An RFC 3339 date and time converted to UTC and rendered as render_utc does, or
// nothing when the text is no valid date and time or its UTC form falls outside
// the years 0000 to 9999. A leap second (:60) is kept as such.
std::optional<std::string> rfc3339_to_utc(std::string_view text);

// An RFC 3339 date and time with offset as an instant; nothing for any other
// text (trailing characters included). A leap second counts as the next second.
std::optional<SysNanos> parse_rfc3339(std::string_view text);

// Date and time to the second in UTC, as YYYY-MM-DDTHH:MM:SS.
std::string format_utc_seconds(SysNanos t);

}  // namespace tessaryn::log_stream
