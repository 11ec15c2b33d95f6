/*
 * Reads two syslog layouts into one common shape and builds the line from that. split_syslog picks
 * the layout and returns views of its parts; parse_syslog turns the priority into a level and
 * copies the parts into strings. The time stamp is matched but not kept.
 */
#include "k8s/log_stream/parser/syslog.hpp"

#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

// The version after the priority must be 1. Structured data, one bracketed block or "-", has to be
// there but is not captured.
const Pattern& syslog_rfc5424_re() {
  static const Pattern p(R"(^<(\d{1,3})>1 (\S+) (\S+) (\S+) (\S+) (\S+) (?:\[[^\]]*\]|-)\s?(.*)$)");
  return p;
}

const Pattern& syslog_rfc3164_re() {
  static const Pattern p(
      R"(^(?:<(\d{1,3})>)?([A-Z][a-z]{2}\s+\d{1,2} \d{2}:\d{2}:\d{2}) (\S+) ([^\s\[:]+)(?:\[(\d+)\])?:\s?(.*)$)");
  return p;
}

void push_syslog_field(std::vector<LogField>& fields, std::string_view key, std::string_view value) {
  if (value.empty() || value == "-") return;
  fields.emplace_back(std::string(key), std::string(value));
}

namespace {

// The severity in the priority's three lowest bits; the facility is not used.
LogLevel severity_level(std::string_view priority) {
  unsigned value = 0;
  for (char c : priority) {
    if (c < '0' || c > '9') return LogLevel::Unrecognized;  // digits of another script
    // The patterns allow at most three digits, so this cannot overflow.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // The remainder by 8 is the severity: priority 165 is 20 * 8 + 5, so 5 and Info.
  switch (value % 8) {
    case 0: case 1: case 2: return LogLevel::Fatal;
    case 3: return LogLevel::Error;
    case 4: return LogLevel::Warn;
    case 5: case 6: return LogLevel::Info;
    default: return LogLevel::Debug;
  }
}

// Views into the text given to split_syslog, valid only as long as that text.
struct SyslogParts {
  std::optional<std::string_view> priority, pid;
  std::string_view host, app, message;
};

std::optional<SyslogParts> split_syslog(std::string_view text) {
  // After the priority this layout has a digit and the other a capital letter, so no line fits
  // both.
  if (auto m = syslog_rfc5424_re().match(text)) return SyslogParts{(*m)[1], (*m)[5], (*m)[3], (*m)[4], (*m)[7]};
  if (auto m = syslog_rfc3164_re().match(text)) {
    SyslogParts p{std::nullopt, std::nullopt, (*m)[3], (*m)[4], (*m)[6]};
    // An absent priority must stay absent: as empty text, severity_level would read it as 0 and
    // return Fatal.
    if (m->has(1)) p.priority = (*m)[1];
    if (m->has(5)) p.pid = (*m)[5];
    return p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ParsedLine> parse_syslog(std::string_view plain) {
  auto parts = split_syslog(trim_end_unicode(plain));
  if (!parts) return std::nullopt;
  ParsedLine line;
  line.level = parts->priority ? severity_level(*parts->priority) : LogLevel::Unrecognized;
  push_syslog_field(line.fields, "host", parts->host);
  push_syslog_field(line.fields, "app", parts->app);
  // The first layout always sets a pid, possibly "-", which push_syslog_field then skips.
  if (parts->pid) push_syslog_field(line.fields, "pid", *parts->pid);
  line.message = std::string(parts->message);
  return line;
}

}  // namespace tessaryn::log_stream
