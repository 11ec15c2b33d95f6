/*
 * Matches a line against one glog pattern and copies its captures into a parsed line, or returns
 * nullopt when the line has another shape.
 */
#include "k8s/log_stream/parser/glog.hpp"

#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

// "I0102 03:04:05.6 7 a.go:10] up" gives Info, the message "up", source "a.go:10" and thread "7";
// the date and time are matched but not kept.
const Pattern& glog_re() {
  static const Pattern p(R"(^([IWEFD])(\d{4}) (\d{2}:\d{2}:\d{2}(?:\.\d+)?)\s+(\d+)\s+([^\s\]]+:\d+)\](.*)$)");
  return p;
}

namespace {
LogLevel glog_level(char letter) {
  switch (letter) {
    case 'I': return LogLevel::Info;
    case 'W': return LogLevel::Warn;
    case 'E': return LogLevel::Error;
    case 'F': return LogLevel::Fatal;
    // The pattern admits only five letters, so this is 'D'.
    default: return LogLevel::Debug;
  }
}
}  // namespace

std::optional<ParsedLine> parse_glog(std::string_view plain) {
  auto m = glog_re().match(trim_end_unicode(plain));
  if (!m) return std::nullopt;
  ParsedLine line;
  line.level = glog_level((*m)[1][0]);
  line.message = std::string(trim_unicode((*m)[6]));
  line.fields.emplace_back("source", std::string((*m)[5]));
  line.fields.emplace_back("thread", std::string((*m)[4]));
  return line;
}

}  // namespace tessaryn::log_stream
