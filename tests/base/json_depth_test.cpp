// Deeply nested values: the reader's bound, and writers and destruction that do
// not recurse on the thread's stack.
#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/strict_json.hpp"
#include "support/deep_json.hpp"

namespace tessaryn {
namespace {

using testing::nested_json;
using testing::on_small_stack;

TEST(JsonDepth, TheReaderTakesTenThousandLevelsAndRefusesMore) {
  boost::system::error_code ec;
  read_json(nested_json(json_max_depth), ec);
  EXPECT_FALSE(ec) << ec.message();
  read_json(nested_json(json_max_depth + 1), ec);
  EXPECT_EQ(ec, json::error::too_deep);
  EXPECT_THROW(read_json(nested_json(json_max_depth + 1)), boost::system::system_error);
  // The preferences reader keeps its own, smaller bound.
  EXPECT_TRUE(std::holds_alternative<StrictJsonError>(parse_strict_json(nested_json(200))));
}

TEST(JsonDepth, ReadingWritingAndDroppingADeepValueStaysOffTheStack) {
  std::string text = nested_json(json_max_depth);
  std::string sorted, ordered;
  bool read = false;
  on_small_stack([&] {
    boost::system::error_code ec;
    json::value v = read_json(text, ec);
    read = !ec;
    sorted = write_sorted(v);
    ordered = write_json(v);
    release_json(std::move(v));
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(sorted, text);
  EXPECT_EQ(ordered, text);
}

TEST(JsonDepth, WritersKeepOrderAndSortAcrossLevels) {
  // The explicit stack of the writers must come back to each parent at its
  // next member, after a nested container, in the order asked for.
  json::value v = read_json(R"({"b":[1,{"z":2.5,"y":[]},{}],"a":{"d":{"c":null}},"c":[[true],"x"]})");
  EXPECT_EQ(write_sorted(v), R"({"a":{"d":{"c":null}},"b":[1,{"y":[],"z":2.5},{}],"c":[[true],"x"]})");
  EXPECT_EQ(write_json(v), R"({"b":[1,{"z":2.5,"y":[]},{}],"a":{"d":{"c":null}},"c":[[true],"x"]})");
  release_json(std::move(v));
  EXPECT_TRUE(v.is_null());
}

}  // namespace
}  // namespace tessaryn
