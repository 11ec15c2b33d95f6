#pragma once
// One raw log line, as the API server sends it with its time stamp, turned into
// the parsed line the UI shows.
#include <optional>
#include <string>
#include <string_view>

#include "k8s/log_stream/events.hpp"
#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

// The structured format that a stream's lines had last. One stream owns it,
// empty at the start, and hands it to every parse_log_line of its lines.
using FormatHint = std::optional<LogFormat>;

const Pattern& line_timestamp_re();

LogLine parse_log_line(std::string_view pod, std::string_view container, std::string_view line, FormatHint& hint);
// The same, with the clock reading that a line without a time stamp gets.
LogLine parse_log_line(std::string_view pod, std::string_view container, std::string_view line, FormatHint& hint,
                       SysNanos now);

// The text as it would stand on one terminal line: carriage returns and
// backspaces move the cursor, erase-in-line and erase-in-display sequences
// remove text, and every other character (colour sequences included) is
// written at the cursor. The six characters \u001b count as an ESC.
std::string render_terminal_line(std::string_view text);

// The text without terminal escape sequences. When the text holds no ESC the
// result is the text itself; otherwise it is built in `buffer`.
std::string_view strip_ansi(std::string_view text, std::string& buffer);
std::string strip_ansi(std::string_view text);

// "[TAG] message › key=value ...", with the colours of the level.
std::string render_log_body(const ParsedLine& line);

}  // namespace tessaryn::log_stream
