#pragma once
// Percent-encoding of URL path segments and query values. Everything but the
// unreserved characters (A-Z a-z 0-9 - . _ ~) is encoded, '+' included: an
// API server reads a bare '+' in a query as a space.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaryn::net {

std::string encode_path_segment(std::string_view segment);
std::string encode_query_value(std::string_view value);

// "?k=v&k2=v2" with keys and values encoded; "" when there are no parameters.
std::string query_string(const std::vector<std::pair<std::string, std::string>>& params);

// Reverses percent-encoding ("%2B" -> "+"); '+' stays '+'. Malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

}  // namespace tessaryn::net
