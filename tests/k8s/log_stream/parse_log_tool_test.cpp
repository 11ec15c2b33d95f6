// The parse-log tool end to end, and real log lines through one stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "k8s/log_stream/line.hpp"

namespace tessaryn::log_stream {
namespace {

// Binary mode keeps the bytes as they lie on disk. A path that can't be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty last entry, while blank lines in between stay: "a\n\nb\n" gives
// "a", "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// The arguments go to the shell unquoted, so one string can carry several words and even a
// redirection. Only standard output comes back; the exit status is dropped.
std::string run_tool(const std::string& args, const std::string& input_path) {
  std::string cmd = std::string(TESSARYN_PARSE_LOG_BIN) + " " + args + " < '" + input_path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

const std::string kData = std::string(TESSARYN_TEST_DATA) + "/log_stream/";

TEST(ParseLogTool, ReproducesTheExamplesOfEveryFormat) {
  auto got = split_lines(run_tool("", kData + "examples.log"));
  auto want = split_lines(read_file(kData + "examples.jsonl"));
  // Stops the test on a differing count, so that the loop can't index past the end of got.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(ParseLogTool, HintAtTheStart) {
  std::string path = ::testing::TempDir() + "parse_log_hint.log";
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // tool reads it.
  std::ofstream(path) << R"(2024-05-01T10:00:00Z {"msg":"a=1 b=2 c=3"})" << "\n";
  auto plain_of = [](const std::string& out) {
    return std::string(json::parse(out).as_object().at("bodyPlain").as_string());
  };
  EXPECT_EQ(plain_of(run_tool("", path)), "[---] a=1 b=2 c=3");
  EXPECT_EQ(plain_of(run_tool("--hint logfmt", path)), "[---] \u203a {\"msg\":\"a=1 b=2 c=3\"}");
  EXPECT_EQ(run_tool("--hint plain 2>/dev/null", path), "");
}

TEST(ParseLogTool, RealLogLinesAsOneStream) {
  // All rows share this hint, as the lines of one stream would.
  FormatHint hint;
  int rows = 0;
  for (const auto& row : split_lines(read_file(kData + "loghub_samples.tsv"))) {
    if (row.empty() || row[0] == '#') continue;
    // Only the first two tabs split the row, so the log line may hold tabs itself.
    size_t a = row.find('\t'), b = row.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << row;
    std::string level = row.substr(0, a), body_plain = row.substr(a + 1, b - a - 1), line = row.substr(b + 1);
    auto parsed = parse_log_line("p", "c", "2024-05-01T10:00:00Z " + line, hint);
    EXPECT_EQ(level_name(parsed.level), level) << line;
    EXPECT_EQ(parsed.body_plain, body_plain) << line;
    EXPECT_EQ(parsed.raw, line);
    ++rows;
  }
  // A missing data file reads as empty and would otherwise pass with no row checked.
  EXPECT_GT(rows, 10);
}

}  // namespace
}  // namespace tessaryn::log_stream
