#pragma once
// The chart versions that helm's repository search prints, kept for one chart name.
#include <string_view>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

// helm's search output (a JSON array of {name, version, app_version?, ...})
// read as ChartVersion records {name, version, app_version|null}, keeping, in
// helm's order, the entries whose name ends with "/{chart_name}". Unreadable
// output: {0, "{reason} at line {} column {}", log true}.
Expected<json::array, CommandError> read_chart_versions(std::string_view output, std::string_view chart_name);

}  // namespace tessaryn
