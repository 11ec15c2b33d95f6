#pragma once
// The JSON reader of a stored Helm release keeps the last of two equal keys;
// the release records refuse them, so they are looked for in the text first.
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

// The failure text ("duplicate field `name`") of the first field of a release
// record (the release, its info, its chart, the chart's metadata) that the
// document gives twice; nullopt when there is none or the text does not parse
// (the reader then says why). Keys inside config and values may repeat.
std::optional<std::string> repeated_release_field(std::string_view json_text);

}  // namespace tessaryn
