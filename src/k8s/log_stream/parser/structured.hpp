#pragma once
// One structured format tried on the plain text of a line.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"

namespace tessaryn::log_stream {

// The line in that format, or nothing when the line is not in it.
std::optional<ParsedLine> parse_structured(LogFormat format, std::string_view plain);

}  // namespace tessaryn::log_stream
