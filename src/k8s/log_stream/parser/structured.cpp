/*
 * Passes a line to the parser of the one format asked for and returns that parser's answer
 * unchanged. No other format is tried after a refusal, so trying several in order is left to the
 * caller.
 */
#include "k8s/log_stream/parser/structured.hpp"

#include "k8s/log_stream/parser/glog.hpp"
#include "k8s/log_stream/parser/json.hpp"
#include "k8s/log_stream/parser/logback.hpp"
#include "k8s/log_stream/parser/logfmt.hpp"
#include "k8s/log_stream/parser/python.hpp"
#include "k8s/log_stream/parser/syslog.hpp"

namespace tessaryn::log_stream {

std::optional<ParsedLine> parse_structured(LogFormat format, std::string_view plain) {
  switch (format) {
    case LogFormat::Json: return parse_json(plain);
    case LogFormat::Logfmt: return parse_logfmt(plain);
    case LogFormat::Glog: return parse_glog(plain);
    case LogFormat::Logback: return parse_logback(plain);
    case LogFormat::Syslog: return parse_syslog(plain);
    // Python leaves the switch for the call below it, so every path returns a value.
    case LogFormat::Python: break;
  }
  return parse_python(plain);
}

}  // namespace tessaryn::log_stream
