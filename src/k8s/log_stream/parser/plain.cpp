/*
 * Gives every line a result, even one without a level. A level at the start is cut off together
 * with its separators; a bracketed level further in sets only the level, and the message stays the
 * whole line.
 */
#include "k8s/log_stream/parser/plain.hpp"

#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

// Only bracketed words may be in any case: "[error] x" and "ERROR: x" match here, "error: x" does
// not.
const Pattern& plain_level_re() {
  static const Pattern p(
      "(?x)\n"
      "        ^\\s*\n"
      "        (?:\n"
      "            [\\[(<] \\s* (?i:trace|debug|info|warn|warning|error|fatal|critical|severe|notice) \\s* [\\])>]\n"
      "          | (?-i:TRACE|DEBUG|INFO|WARN|WARNING|ERROR|FATAL|CRITICAL|SEVERE|NOTICE)\n"
      "        )\n"
      "        [\\s:\\-|]+\n"
      "        (.*)$");
  return p;
}

const Pattern& level_word_re() {
  static const Pattern p(R"((?i)trace|debug|info|warn(?:ing)?|error|fatal|critical|severe|notice)");
  return p;
}

const Pattern& bracketed_level_re() {
  static const Pattern p(R"([\[(]\s*(?i:trace|debug|info|warn|warning|error|fatal|critical|severe|notice)\s*[\])])");
  return p;
}

namespace {
// The match may include brackets, blanks and even the message, but its leftmost level word is the
// one that made the pattern match.
std::optional<LogLevel> level_in(std::string_view match) {
  auto word = level_word_re().find(match);
  return word ? parse_level(*word) : std::nullopt;
}
}  // namespace

ParsedLine parse_plain(std::string_view plain) {
  if (auto m = plain_level_re().match(plain)) {
    if (auto level = level_in((*m)[0])) return {std::string((*m)[1]), {}, *level};
  }
  // Limiting the search to the first characters keeps a bracketed word deep in the message from
  // setting the level.
  if (auto bracketed = bracketed_level_re().find(first_chars(plain, kBracketedLevelWindow))) {
    if (auto level = level_in(*bracketed)) return {std::string(plain), {}, *level};
  }
  return {std::string(plain), {}, LogLevel::Unrecognized};
}

}  // namespace tessaryn::log_stream
