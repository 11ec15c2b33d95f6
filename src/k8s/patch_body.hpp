#pragma once
// Reading the body of a patch request: JSON text, and for JSON Patch the
// operation list it must be.
#include <string_view>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

// One JSON value; a failure is {0, "{reason} at line {} column {}", log true}.
Expected<json::value, CommandError> parse_patch_body(std::string_view text);

// The operations of a JSON Patch document; a failure is
// {400, "Invalid JSON Patch body: {reason}", log false}.
Expected<json::array, CommandError> read_json_patch(const json::value& body);

}  // namespace tessaryn
