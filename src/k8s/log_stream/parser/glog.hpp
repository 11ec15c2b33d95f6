#pragma once
// glog lines: level letter, month and day, time, thread id, file:line], message.
#include <optional>
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

const Pattern& glog_re();
std::optional<ParsedLine> parse_glog(std::string_view plain);

}  // namespace tessaryn::log_stream
