#pragma once
// The fallback for lines that no structured format takes: a level word at the
// start of the line, or a bracketed level word near its start.
#include <string_view>

#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/parser/pattern.hpp"

namespace tessaryn::log_stream {

const Pattern& plain_level_re();
const Pattern& level_word_re();
const Pattern& bracketed_level_re();

// How far into a line a bracketed level word is looked for, in characters.
inline constexpr size_t kBracketedLevelWindow = 60;

ParsedLine parse_plain(std::string_view plain);

}  // namespace tessaryn::log_stream
