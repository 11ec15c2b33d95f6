#include "k8s/log_stream/parser/level.hpp"

#include <gtest/gtest.h>

namespace tessaryn::log_stream {
namespace {

TEST(LogLevelParse, WordsAndNumbers) {
  using L = LogLevel;
  const std::pair<const char*, std::optional<L>> cases[] = {
      // Numbers: bands of ten, unsigned 16-bit only.
      {"30", L::Info}, {"+30", L::Info}, {"5", L::Trace}, {"15", L::Trace}, {"16", L::Debug}, {"25", L::Debug},
      {"26", L::Info}, {"36", L::Warn}, {"46", L::Error}, {"56", L::Fatal}, {"60", L::Fatal}, {"65535", L::Fatal},
      {"-1", std::nullopt}, {"65536", std::nullopt}, {"3.5", std::nullopt}, {"+", std::nullopt},
      // Brackets and colons come off the ends, but not white space inside them.
      {"[info]:", L::Info}, {" [ERROR] ", L::Error}, {"[ info ]", std::nullopt}, {"[]:", std::nullopt},
      {"", std::nullopt}, {" \t", std::nullopt},
      // Whole words, any ASCII case.
      {"w", std::nullopt}, {"t", std::nullopt}, {"v", L::Trace}, {"d", L::Debug}, {"I", L::Info}, {"e", L::Error},
      {"F", L::Fatal}, {"Information", L::Info}, {"notice", L::Info}, {"fine", L::Debug}, {"finest", L::Trace},
      {"Tracing", L::Trace}, {"verbose", L::Trace}, {"crit", L::Fatal}, {"EMERG", L::Fatal}, {"alert", L::Fatal},
      {"panic", L::Fatal}, {"severe", L::Error}, {"WARNING", L::Warn}, {"wrn", L::Warn}, {"warnings", std::nullopt},
      {"info2", std::nullopt},
      // Unicode white space is trimmed as well.
      {"\u00a0warn\u3000", L::Warn},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_level(text), want) << '"' << text << '"';
}

TEST(LogLevelParse, FormatNames) {
  EXPECT_EQ(format_from_name("json"), LogFormat::Json);
  EXPECT_EQ(format_from_name("LOGBACK"), LogFormat::Logback);
  EXPECT_EQ(format_from_name("Python"), LogFormat::Python);
  EXPECT_EQ(format_from_name("plain"), std::nullopt);
}

}  // namespace
}  // namespace tessaryn::log_stream
