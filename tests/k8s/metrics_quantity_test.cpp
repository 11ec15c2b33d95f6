/*
 * Checks the readers that turn Kubernetes quantity texts into numbers, from three sides. The parse
 * functions return nothing for a text they cannot read, the converters to millicores and KiB
 * return 0 instead, and the usage readers return nothing so that the text can be passed on as it
 * is. The expectations for the usage readers come from a JSON table that also covers the UI's
 * reader.
 */
#include "k8s/metrics_quantity.hpp"

#include "base/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaryn {
namespace {

// CPU takes fractions but no leading blank, hex, inf or nan, and ignores what follows a suffix, so
// 5mx reads as 5m. Memory takes whole numbers with Ki, Mi, Gi or no suffix. 9007199254740993Ki is
// declined because multiplying by 1024 exceeds a signed 64-bit integer.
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

// The results are whole units: 1500000n is 1.5m and gives 2, but 1.7m, already in millicores,
// gives 1. For memory 1000k is 976.6 KiB and gives 977, while 1500m is 1.5 bytes and gives 0.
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

// The amounts a list receives are those the UI would read from the text: the
// table of quantities the UI's reader is tested with says, for each text,
// which amounts the native side reads itself; every other text is left to
// the UI.
TEST(MetricsQuantity, UsageAmountsAsTheUiReadsThem) {
  std::ifstream in(std::filesystem::path(TESSARYN_TEST_DATA) / "quantities.json");
  ASSERT_TRUE(in.is_open());
  std::stringstream ss;
  ss << in.rdbuf();
  auto table = json::parse(ss.str());
  for (const auto& row : table.at("cases").as_array()) {
    const auto& c = row.as_object();
    std::string text(c.at("text").as_string());
    const auto& native = c.at("native").as_array();
    // The resource name does double duty: it is looked up in the row's "native" list and is also
    // the key of the expected amount.
    for (auto [resource, reader] : {std::pair{"cpu", &usage_millicores}, std::pair{"memory", &usage_kib}}) {
      SCOPED_TRACE(std::string(resource) + " " + text);
      auto got = reader(text);
      // A resource not listed must give no value at all; a number here would keep the text from
      // reaching the UI.
      if (std::find(native.begin(), native.end(), json::value(resource)) == native.end()) {
        EXPECT_EQ(got, std::nullopt);
        continue;
      }
      const auto& want = c.at(resource);
      ASSERT_TRUE(got.has_value());
      // Whole amounts exactly; a fraction as near as the table's own reading of it.
      if (want.is_double()) EXPECT_DOUBLE_EQ(*got, want.as_double());
      else EXPECT_EQ(*got, want.to_number<double>());
    }
  }
}

}  // namespace
}  // namespace tessaryn
