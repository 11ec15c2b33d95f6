#pragma once
// Spring Boot console lines and logback pattern-layout lines.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

const Pattern& spring_boot_re();
const Pattern& logback_re();

std::optional<ParsedLine> parse_logback(std::string_view plain);

}  // namespace tessaryn::log_stream
