// Strict reading of metrics records and Go durations.
#include "k8s/metrics_records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaryn {
namespace {

// Returns the error's text, or "(read)" when the record was accepted, so a record that should have
// been refused shows up as a text mismatch in the table below. An exception of another type is not
// caught and fails the test.
std::string read_error(const json::value& v) {
  try {
    read_pod_metrics(v);
  } catch (const MetricsReadError& e) {
    return e.what();
  }
  return "(read)";
}

TEST(MetricsRecords, ReadingIsStrict) {
  const char* meta = R"({"name":"p","namespace":"default"})";
  // The members are spliced in right after the metadata object, so their text has to begin with a
  // comma.
  auto pod = [&](const std::string& members) { return json::parse("{\"metadata\":" + std::string(meta) + members + "}"); };
  const std::string rest = R"(,"containers":[],"timestamp":"2024-05-01T12:00:00Z")";
  struct Case { json::value record; const char* error; };
  // 2562048h is 9223372800 seconds, past the roughly 9223372036.85 seconds that a signed 64-bit
  // count of nanoseconds can hold.
  const Case cases[] = {
      {pod(rest), "missing field `window`"},
      {pod(rest + R"(,"window":30)"), "invalid type: integer `30`, expected a string"},
      {pod(rest + R"(,"window":"abc")"), "invalid duration: 'abc'"},
      // One nanosecond beyond the 64-bit range, in two spellings.
      {pod(rest + R"(,"window":"9223372036854775808ns")"), "invalid duration: '9223372036854775808ns'"},
      {pod(rest + R"(,"window":"2562048h")"), "invalid duration: '2562048h'"},
      {json::parse(std::string("[") + meta + R"(,[],"2024-05-01T12:00:00Z"])"),
       "invalid length 3, expected struct PodMetrics with 4 elements"},
      {json::parse(std::string("[") + meta + R"(,[],"2024-05-01T12:00:00Z","1s",1])"),
       "invalid length 5, expected fewer elements in array"},
      {json::parse("7"), "expected struct PodMetrics"},
      {pod(R"(,"containers":[{"name":"c","usage":{"cpu":"1"}}],"timestamp":"2024-05-01T12:00:00Z","window":"1s")"),
       "missing field `memory`"},
  };
  // The expected text may be just a part of the message, so the reader can put the place of the
  // error around it.
  for (const auto& c : cases)
    EXPECT_NE(read_error(c.record).find(c.error), std::string::npos) << write_json(c.record) << ": " << read_error(c.record);

  // The array form in field order, and the extremes of the duration range.
  auto p = read_pod_metrics(json::parse(std::string("[") + meta +
                                        R"(,[["c",["5m","1Ki"]]],"2024-05-01T12:00:00Z","-9223372036854775808ns"])"));
  // The lowest value has a magnitude one above the highest, so a parser that read the digits as a
  // positive 64-bit number and then negated it would refuse this text.
  EXPECT_EQ(p.window.count(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(p.containers.at(0).usage.cpu, "5m");
  // The last nine digits are the fraction: 9223372036 seconds and 854775808 nanoseconds.
  EXPECT_EQ(duration_text(p.window), "-9223372036.854775808s");
  EXPECT_EQ(deserialize_go_duration(json::value("9223372036854775807ns")).count(),
            std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tessaryn
