#pragma once
// Syslog lines in the RFC 5424 and the older BSD (RFC 3164) layouts.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

const Pattern& syslog_rfc5424_re();
const Pattern& syslog_rfc3164_re();

// Appends the field unless its value is empty or "-" (syslog's nil value).
void push_syslog_field(std::vector<LogField>& fields, std::string_view key, std::string_view value);

std::optional<ParsedLine> parse_syslog(std::string_view plain);

}  // namespace tessaryn::log_stream
