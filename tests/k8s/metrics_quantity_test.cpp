#include "k8s/metrics_quantity.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaryn {
namespace {

TEST(MetricsQuantity, CpuAndMemoryReaders) {
  struct Cpu { const char* text; std::optional<double> cores; };
  for (const auto& c : std::initializer_list<Cpu>{{"250m", 0.25}, {"2", 2.0}, {"5000000n", 0.005}, {"5u", 0.000005},
                                                  {"1.5", 1.5}, {"5mx", 0.005}, {"m", std::nullopt},
                                                  {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
                                                  {"0x1p3", std::nullopt}, {" 5", std::nullopt}}) {
    auto got = parse_cpu_quantity(c.text);
    ASSERT_EQ(got.has_value(), c.cores.has_value()) << c.text;
    if (got) EXPECT_DOUBLE_EQ(*got, *c.cores) << c.text;
  }
  struct Mem { const char* text; std::optional<std::int64_t> bytes; };
  for (const auto& m : std::initializer_list<Mem>{{"100Ki", 102'400}, {"2Mi", 2'097'152}, {"1Gi", 1'073'741'824},
                                                  {"1048576", 1'048'576}, {"-1Ki", -1'024}, {"+3", 3},
                                                  {"1.5Gi", std::nullopt}, {"1G", std::nullopt}, {"1Ti", std::nullopt},
                                                  {"", std::nullopt}, {"9007199254740993Ki", std::nullopt}}) {
    EXPECT_EQ(parse_memory_quantity(m.text), m.bytes) << m.text;
  }
}

TEST(MetricsQuantity, MillicoresAndKib) {
  struct Case { const char* text; double value; };
  for (const auto& c : std::initializer_list<Case>{{"250m", 250}, {"1", 1000}, {"0.5", 500}, {"1.7m", 1},
                                                   {"1500000n", 2}, {"2500u", 3}, {"2k", 2'000'000}, {"", 0},
                                                   {"abc", 0}, {"inf", 0}})
    EXPECT_DOUBLE_EQ(cpu_to_millicores(c.text), c.value) << c.text;
  for (const auto& c : std::initializer_list<Case>{{"1024Ki", 1024}, {"1Mi", 1024}, {"1.5Mi", 1536}, {"1048576", 1024},
                                                   {"1000k", 977}, {"1G", 976'563}, {"1500m", 0}, {"512", 1},
                                                   {"-512", -1}, {"", 0}, {"1Ei", 0}})
    EXPECT_DOUBLE_EQ(memory_to_kib(c.text), c.value) << c.text;
}

// The amounts a list receives are those the UI would read from the text; any
// text the UI reads another way is left to it (none).
TEST(MetricsQuantity, UsageAmountsAsTheUiReadsThem) {
  struct Case { const char* text; std::optional<double> value; };
  for (const auto& c : std::initializer_list<Case>{{"250m", 250},
                                                   {"2", 2000},
                                                   {"0.5", 500},
                                                   {".5", 500},
                                                   {"2.", 2000},
                                                   {"1.7m", 1.7},
                                                   {"1500001n", 2},
                                                   {"2500u", 3},
                                                   {"1.5k", 1'500'000},
                                                   {"", std::nullopt},
                                                   {" 5m", std::nullopt},
                                                   {"-5m", std::nullopt},
                                                   {"1e3m", std::nullopt},
                                                   {"5M", std::nullopt},
                                                   {"1.2.3m", std::nullopt},
                                                   {"m", std::nullopt}}) {
    EXPECT_EQ(usage_millicores(c.text), c.value) << c.text;
  }
  for (const auto& c : std::initializer_list<Case>{{"64Mi", 65'536},
                                                   {"1.5Gi", 1'572'864},
                                                   {"1.5Ki", 2},
                                                   {"2.5Ki", 3},
                                                   {"1Pi", 1'099'511'627'776},
                                                   {"1000k", 977},
                                                   {"1G", 976'563},
                                                   {"1500m", 0},
                                                   {"1536", 2},
                                                   {"512", 1},
                                                   {"511", 0},
                                                   {"", std::nullopt},
                                                   {"1Ei", std::nullopt},
                                                   {"+1Mi", std::nullopt},
                                                   {"1Mi ", std::nullopt}}) {
    EXPECT_EQ(usage_kib(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace tessaryn
