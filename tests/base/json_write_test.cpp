// Our writers must write strings, keys and integers byte for byte as
// Boost.JSON's serializer does (answers are compared with texts it wrote).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/json.hpp"

namespace tessaryn {
namespace {

TEST(JsonWrite, StringsKeysAndIntegersAreWrittenAsBoostWritesThem) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  json::array values;
  for (int c = 0; c < 256; ++c) values.emplace_back(std::string("a") + static_cast<char>(c) + "b");
  values.emplace_back(every_byte);
  values.emplace_back("");
  values.emplace_back("é 中 \xf0\x9f\x98\x80 \xff\xfe");
  values.emplace_back(std::numeric_limits<std::int64_t>::min());
  values.emplace_back(std::numeric_limits<std::int64_t>::max());
  values.emplace_back(std::numeric_limits<std::uint64_t>::max());
  values.emplace_back(0);
  values.emplace_back(true);
  values.emplace_back(false);
  values.emplace_back(nullptr);
  values.emplace_back(json::object{{every_byte, 1}, {"\"k\"", json::array{}}});
  json::value v(values);
  EXPECT_EQ(write_json(v), json::serialize(v));
  EXPECT_EQ(write_sorted(json::value(json::object{{"b\n", 1}, {"a\t", "\x01"}})), R"({"a\t":"\u0001","b\n":1})");
}

}  // namespace
}  // namespace tessaryn
