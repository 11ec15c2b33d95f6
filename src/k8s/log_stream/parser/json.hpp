#pragma once
// JSON log lines: one object per line with a level and/or a message member.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "k8s/log_stream/parser/level.hpp"

namespace tessaryn::log_stream {

// A string as its own text, null as "null", anything else as compact JSON with
// object members sorted by key.
std::string json_value_text(const json::value& v);

// An object's members in byte order of their keys (a repeated key keeps its
// last value).
std::vector<const json::key_value_pair*> sorted_members(const json::object& obj);

// The first member, in sorted key order, whose key equals one of the names
// ignoring ASCII case; nullptr when there is none.
const json::key_value_pair* find_json_key(const std::vector<const json::key_value_pair*>& members,
                                          std::span<const std::string_view> names);

std::optional<ParsedLine> parse_json(std::string_view plain);

}  // namespace tessaryn::log_stream
