#include "base/logging.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log_repeats.hpp"
#include "base/rotating_file.hpp"
#include "observability.hpp"
#include "support/captured_log.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

std::chrono::system_clock::time_point at(int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST(Logging, RecordLayoutWithColouredLevel) {
  auto when = at(9, 5, 1);
  EXPECT_EQ(logging::format_record(logging::Level::Debug, "tessaryn::state", "hello", when),
            "[2025-03-07][09:05:01][\x1b[37mDEBUG\x1b[0m][tessaryn::state] hello");
  EXPECT_EQ(logging::format_record(logging::Level::Error, "t", "m", when),
            "[2025-03-07][09:05:01][\x1b[31mERROR\x1b[0m][t] m");
  EXPECT_EQ(logging::format_record(logging::Level::Warn, "t", "m", when),
            "[2025-03-07][09:05:01][\x1b[33mWARN\x1b[0m][t] m");
}

// Text from outside cannot start a record of its own or send the terminal a
// sequence; the format text, which is ours, keeps its line feeds.
TEST(Logging, OutsideTextHasItsControlsEscaped) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"a\n[2025-03-07][09:05:01][ERROR][tessaryn::state] forged", "a\\n[2025-03-07][09:05:01][ERROR][tessaryn::state] forged"},
      {"over\rwrite", "over\\rwrite"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"tab\tdel\x7f", "tab\\tdel\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
  };
  for (const auto& c : cases) EXPECT_EQ(logging::escape_controls(c.text), c.shown) << c.text;

  auto dir = fs::temp_directory_path() / ("tessaryn-log-escape-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  logging::init({.level = logging::Level::Info, .console = nullptr, .directory = dir});
  const std::string name = "evil\nname";
  const char* status = "gone\x1b[31m";
  logging::info("t", "first {} then {}\nsecond", name, status);
  logging::init({});
  std::ifstream in(dir / "Tessaryn.log");
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_NE(first.find("first evil\\nname then gone\\x1b[31m"), std::string::npos) << first;
  EXPECT_EQ(second, "second");
  EXPECT_FALSE(std::getline(in, third));
  fs::remove_all(dir);
}

// Outside text in a record is cut to a bound, at a whole character, with the
// length of all of it; what fits is kept as it is (escaped).
TEST(Logging, OutsideTextIsCutToTheBound) {
  const std::size_t limit = 8 * 1024;
  struct Case {
    std::string text;
    std::size_t kept;  // bytes of the text (all plain) before the marker
  };
  const Case cases[] = {
      {std::string(limit, 'a'), limit},                    // fits exactly: no marker
      {std::string(limit + 1, 'a'), limit},                // one byte over
      {std::string(10 << 20, 'x'), limit},                 // 10 MB
      {std::string(limit - 1, 'a') + "\xc3\xa9", limit - 1},  // "é" would not fit whole
      {std::string(limit - 1, 'a') + "\n", limit - 1},        // "\\n" is two bytes shown
  };
  for (const auto& c : cases) {
    std::string shown = logging::escape_controls(c.text);
    std::string marker = c.kept < c.text.size() ? fmt::format(" \u2026 ({} bytes)", c.text.size()) : "";
    EXPECT_EQ(shown, c.text.substr(0, c.kept) + marker) << c.text.size();
  }

  // Every text argument of a record is cut so.
  testing::CapturedLog log;
  logging::warn("t", "error '{}' from {}", std::string(1 << 20, 'e'), "x");
  auto text = log.text();
  EXPECT_LT(text.size(), limit + 200);
  EXPECT_NE(text.find(fmt::format("\u2026 ({} bytes)' from x", 1 << 20)), std::string::npos);
}

// A record repeated within a minute is written once, then the count: when a
// different record comes, when the same one comes after the minute, at a tick
// after the minute, and when the source ends.
TEST(Logging, RepeatedRecordsAreCountedWithinAMinute) {
  testing::CapturedLog log;
  auto now = std::chrono::steady_clock::time_point{};
  {
    logging::RepeatedRecords records([&] { return now; });
    auto say = [&](const char* what) { records.log(logging::Level::Warn, "t", "watcher 'w' said {}", what); };
    for (int i = 0; i < 5; ++i) say("a");  // one record, four repeats
    now += std::chrono::seconds(10);
    say("b");  // the count of "a", then "b"
    now += std::chrono::seconds(1);
    say("b");
    now += std::chrono::seconds(60);
    say("b");  // the minute is over: the count, and "b" again
    say("b");
    now += std::chrono::seconds(61);
    records.tick();  // the minute ended without another record
    say("b");
    say("b");
  }  // the source ends: its count
  std::vector<std::string> lines;
  std::istringstream in(log.text());
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] ") + 2));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "watcher 'w' said a",
                       "watcher 'w' said a (repeated 4 more times in 10 s)",
                       "watcher 'w' said b",
                       "watcher 'w' said b (repeated 1 more time in 61 s)",
                       "watcher 'w' said b",
                       "watcher 'w' said b (repeated 1 more time in 61 s)",
                       "watcher 'w' said b",
                       "watcher 'w' said b (repeated 1 more time in 0 s)",
                   }));
}

TEST(Logging, LevelFromEnvironmentText) {
  using L = logging::Level;
  struct Case {
    const char* value;
    L level;
  } cases[] = {{nullptr, L::Info}, {"DEBUG", L::Debug}, {"DeBuG", L::Debug}, {"trace", L::Trace}, {"OFF", L::Off},
               {"warn", L::Warn}, {"error", L::Error}, {" debug", L::Info}, {"verbose", L::Info}, {"", L::Info}};
  for (const auto& c : cases) EXPECT_EQ(parse_log_level(c.value), c.level) << (c.value ? c.value : "(unset)");
}

class RotationTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("tessaryn-rotate-" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RotationTest, ThreeRotationsKeepFourFiles) {
  int second = 0;
  logging::RotatingFile f(dir, "Tessaryn", 100, [&] { return at(10, 0, second++); });
  std::string record(60, 'x');
  for (int i = 0; i < 6; ++i) f.write(record);  // every second record reaches the limit
  EXPECT_EQ(files(), (std::vector<std::string>{"Tessaryn.log", "Tessaryn_2025-03-07_10-00-00.log",
                                               "Tessaryn_2025-03-07_10-00-01.log", "Tessaryn_2025-03-07_10-00-02.log"}));
  EXPECT_EQ(fs::file_size(dir / "Tessaryn.log"), 0u);
  EXPECT_EQ(fs::file_size(dir / "Tessaryn_2025-03-07_10-00-00.log"), 120u);
}

TEST_F(RotationTest, RotationsWithinOneSecondKeepEveryFile) {
  logging::RotatingFile f(dir, "Tessaryn", 10, [&] { return at(10, 0, 0); });
  for (int i = 0; i < 3; ++i) f.write(std::string(10, static_cast<char>('a' + i)));
  EXPECT_EQ(files(), (std::vector<std::string>{"Tessaryn.log", "Tessaryn_2025-03-07_10-00-00.log",
                                               "Tessaryn_2025-03-07_10-00-00_1.log",
                                               "Tessaryn_2025-03-07_10-00-00_2.log"}));
  std::ifstream last(dir / "Tessaryn_2025-03-07_10-00-00_2.log");
  std::string text;
  last >> text;
  EXPECT_EQ(text, "cccccccccc");
}

// Two writers stand for two processes appending to one log (each has a file
// description of its own, as a process would).
TEST_F(RotationTest, TwoWritersNeverWriteIntoAMovedFile) {
  int second = 0;
  auto clock = [&] { return at(10, 0, second++); };
  logging::RotatingFile a(dir, "Tessaryn", 100, clock), b(dir, "Tessaryn", 100, clock);
  auto text = [&](const std::string& name) {
    std::ifstream in(dir / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  a.write(std::string(60, 'a'));
  b.write(std::string(60, 'b'));  // the shared file passes the limit: b moves it aside
  a.write("c");                   // a follows to the new file
  EXPECT_EQ(files(), (std::vector<std::string>{"Tessaryn.log", "Tessaryn_2025-03-07_10-00-00.log"}));
  EXPECT_EQ(text("Tessaryn_2025-03-07_10-00-00.log"), std::string(60, 'a') + std::string(60, 'b'));
  EXPECT_EQ(text("Tessaryn.log"), "c");

  a.write(std::string(99, 'd'));  // a rotates; b, which did not see it, writes after it
  b.write("e");
  EXPECT_EQ(text("Tessaryn_2025-03-07_10-00-01.log"), "c" + std::string(99, 'd'));
  EXPECT_EQ(text("Tessaryn.log"), "e");
}

}  // namespace
}  // namespace tessaryn
