#pragma once
// logfmt lines: key=value pairs separated by blanks, values optionally quoted.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"

namespace tessaryn::log_stream {

std::optional<ParsedLine> parse_logfmt(std::string_view plain);

}  // namespace tessaryn::log_stream
