/*
 * Compares field names as whole keys, folding only the letters A to Z, so bytes outside ASCII must
 * be identical to match.
 */
#include "k8s/log_stream/parser/keys.hpp"

namespace tessaryn::log_stream {

namespace {
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (iequals_ascii(key, n)) return true;
  return false;
}

// A list of whole keys: "Time" matches, "time_ms" does not, and parse_logfmt keeps the latter as a
// field.
bool is_timestamp_key(std::string_view key) {
  return is_one_of(key, {"t", "ts", "time", "date", "asctime", "datetime", "timestamp", "eventtime", "@timestamp"});
}

}  // namespace tessaryn::log_stream
