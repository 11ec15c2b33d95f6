#pragma once
// Python logging lines, and the neighbouring layouts that the same format takes:
// a bracketed time stamp and level, Ruby Logger lines, and a time stamp followed
// by a level word.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

const Pattern& python_re();
const Pattern& bracketed_timestamp_level_re();
const Pattern& ruby_logger_re();
const Pattern& timestamp_level_re();

std::optional<ParsedLine> parse_python(std::string_view plain);

}  // namespace tessaryn::log_stream
