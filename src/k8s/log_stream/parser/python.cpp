/*
 * Tries four time-stamped layouts in turn and returns the first that fits, with its level, message
 * and any logger, pid or progname. The last pattern is the loosest: it also fits lines of the
 * logback format, so those are handed back by returning nothing. The time stamps themselves are
 * not kept.
 */
#include "k8s/log_stream/parser/python.hpp"

#include "k8s/log_stream/parser/logback.hpp"
#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

const Pattern& python_re() {
  static const Pattern p(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[.,]\d{1,6} - (\S+) - (TRACE|DEBUG|INFO|WARNING|WARN|ERROR|CRITICAL|FATAL) - (.*)$)");
  return p;
}

// WARNING must stand before WARN, because nothing has to separate the level from the message here:
// with WARN first, "WARNING disk" would give the message "ING disk".
const Pattern& bracketed_timestamp_level_re() {
  static const Pattern p(
      R"(^\[\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(?:[.,]\d{1,9})?(?:Z|[+-]\d{2}:?\d{2})?\]\s+(TRACE|DEBUG|INFO|WARNING|WARN|ERROR|CRITICAL|FATAL)(?:\s+(?:in\s+)?([\w.:/-]+):)?\s*(.*)$)");
  return p;
}

const Pattern& ruby_logger_re() {
  static const Pattern p(
      R"(^[A-Z], \[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+ #(\d+)\]\s+(TRACE|DEBUG|INFO|WARN|ERROR|FATAL|ANY)\s+--\s*([^:]*):\s?(.*)$)");
  return p;
}

const Pattern& timestamp_level_re() {
  static const Pattern p(
      R"(^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(?:[.,]\d{1,9})?(?:Z|[+-]\d{2}:?\d{2})?\s+(TRACE|DEBUG|INFO|WARNING|WARN|ERROR|CRITICAL|FATAL)\s+(.*)$)");
  return p;
}

std::optional<ParsedLine> parse_python(std::string_view plain) {
  std::string_view text = trim_end_unicode(plain);
  if (auto m = python_re().match(text)) {
    ParsedLine line{std::string((*m)[3]), {}, level_or_unrecognized((*m)[2])};
    line.fields.emplace_back("logger", std::string((*m)[1]));
    return line;
  }
  if (auto m = bracketed_timestamp_level_re().match(text)) {
    ParsedLine line{std::string((*m)[3]), {}, level_or_unrecognized((*m)[1])};
    // The name is optional. After the time stamp, "INFO in app: started" gives the logger "app"
    // and the message "started"; "INFO started" has no such group and gets no field.
    if (m->has(2)) line.fields.emplace_back("logger", std::string((*m)[2]));
    return line;
  }
  if (auto m = ruby_logger_re().match(text)) {
    // ANY is accepted by the pattern but is no level word, so such a line becomes Unrecognized.
    ParsedLine line{std::string((*m)[4]), {}, level_or_unrecognized((*m)[2])};
    line.fields.emplace_back("pid", std::string((*m)[1]));
    std::string_view progname = trim_unicode((*m)[3]);
    // The pattern allows nothing but blanks between "--" and the colon; the field is then left
    // out.
    if (!progname.empty()) line.fields.emplace_back("progname", std::string(progname));
    return line;
  }
  // Testing this here makes the answer independent of whether the caller has already tried the
  // logback format.
  if (auto m = timestamp_level_re().match(text)) {
    // Logback and Spring Boot lines also begin with a time stamp and a level;
    // they belong to that format.
    if (parse_logback(text)) return std::nullopt;
    return ParsedLine{std::string((*m)[2]), {}, level_or_unrecognized((*m)[1])};
  }
  return std::nullopt;
}

}  // namespace tessaryn::log_stream
