#pragma once
// One YAML document as JSON, with the types a YAML 1.2 core-schema reader
// gives plain scalars; quoted scalars stay strings.
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::yaml {

struct ParseResult {
  json::value value;
  std::string error;  // non-empty on failure
};

// Exactly one document: a second one is refused.
ParseResult parse_single_document(std::string_view text);

}  // namespace tessaryn::yaml
