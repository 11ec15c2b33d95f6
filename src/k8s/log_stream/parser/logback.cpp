/*
 * Recognizes two layouts that begin with a time stamp and a level, and copies their groups into a
 * ParsedLine. The time stamp is matched but not kept. parse_python also calls parse_logback to
 * decide which format owns a line.
 */
#include "k8s/log_stream/parser/logback.hpp"

#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

const Pattern& spring_boot_re() {
  static const Pattern p(
      R"(^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}[.,]\d{1,9}\s+(TRACE|DEBUG|INFO|WARN|ERROR|FATAL)\s+(\d+)\s+---\s+\[([^\]]*)\]\s+(\S+)\s*:\s?(.*)$)");
  return p;
}

const Pattern& logback_re() {
  // The separator before the message is a hyphen-minus or an en dash.
  static const Pattern p(
      "^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}[.,]\\d{1,9}\\s+(TRACE|DEBUG|INFO|WARN|ERROR|FATAL)\\s+"
      "\\[([^\\]]*)\\]\\s+(\\S+)\\s+[-\u2013]\\s(.*)$");
  return p;
}

std::optional<ParsedLine> parse_logback(std::string_view plain) {
  // The patterns end in "(.*)$" and "." stops at a line feed, so a trailing line break would make
  // both fail.
  std::string_view text = trim_end_unicode(plain);
  // After the level this pattern needs a digit and the other one a "[", so no line fits both.
  if (auto m = spring_boot_re().match(text)) {
    ParsedLine line{std::string((*m)[5]), {}, level_or_unrecognized((*m)[1])};
    line.fields.emplace_back("logger", std::string((*m)[4]));
    // Padding inside the brackets is not part of the name: "[   main]" gives "main".
    line.fields.emplace_back("thread", std::string(trim_unicode((*m)[3])));
    line.fields.emplace_back("pid", std::string((*m)[2]));
    return line;
  }
  if (auto m = logback_re().match(text)) {
    ParsedLine line{std::string((*m)[4]), {}, level_or_unrecognized((*m)[1])};
    line.fields.emplace_back("logger", std::string((*m)[3]));
    line.fields.emplace_back("thread", std::string(trim_unicode((*m)[2])));
    return line;
  }
  return std::nullopt;
}

}  // namespace tessaryn::log_stream
