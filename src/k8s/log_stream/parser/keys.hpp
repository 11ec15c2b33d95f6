#pragma once
// Key comparisons of the structured formats: whole keys, ASCII case ignored.
#include <initializer_list>
#include <string_view>

namespace tessaryn::log_stream {

bool iequals_ascii(std::string_view a, std::string_view b);
bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names);

// t, ts, time, date, asctime, datetime, timestamp, eventtime, @timestamp.
bool is_timestamp_key(std::string_view key);

}  // namespace tessaryn::log_stream
