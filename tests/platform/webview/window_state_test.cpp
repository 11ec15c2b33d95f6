/*
 * Checks that window states survive a write and a read, that damaged input costs only the damaged
 * part, and that old entries are pruned. Labels key the states, and pruning depends on both the
 * label and the last-seen stamp.
 */
#include "platform/webview/window_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace tessaryn::webview {
namespace {

namespace fs = std::filesystem;

fs::path temp_file(const std::string& name) {
  // The process id keeps test processes running at the same time out of each other's files.
  auto dir = fs::temp_directory_path() / ("tessaryn-ws-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

TEST(WindowState, RoundTripsEveryWindowPrivately) {
  // temp_file does not create "sub", so the write has to make the missing directory itself.
  auto file = temp_file("sub/.window-state.json");
  WindowStates states;
  states["main"] = {1200, 800, 10, 20, true, false};
  states["main-abc"] = {900, 500, std::nullopt, std::nullopt, false, true, 1700000000};
  ASSERT_TRUE(write_window_states(file, states));
  auto back = read_window_states(file);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back["main"].width, 1200);
  EXPECT_EQ(back["main"].y, 20);
  EXPECT_TRUE(back["main"].maximized);
  EXPECT_FALSE(back["main-abc"].x);
  EXPECT_TRUE(back["main-abc"].fullscreen);
  EXPECT_EQ(back["main-abc"].seen, 1700000000);
  EXPECT_EQ(back["main"].seen, 0);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WindowState, BrokenFilesAndEntriesAreSkipped) {
  auto file = temp_file("broken.json");
  for (std::string text : {"", "not json", "[1,2]"}) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the read below.
    std::ofstream(file) << text;
    EXPECT_TRUE(read_window_states(file).empty()) << text;
  }
  // Only "main" survives: "bad" has a negative width and "worse" is not an object.
  std::ofstream(file) << R"({"main":{"width":800,"height":600,"x":5},"bad":{"width":-1,"height":5},"worse":3})";
  auto states = read_window_states(file);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states["main"].width, 800);
  EXPECT_FALSE(states["main"].x);  // half a position is none
  EXPECT_TRUE(read_window_states(temp_file("missing.json")).empty());
}

TEST(WindowState, OnlyGeneratedWindowsLongUnseenAreForgotten) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  // Stamps count in seconds, as day does. The rows at 31 and 29 days bracket the limit.
  const std::int64_t day = 24 * 3600, stamp = seen_stamp(now);
  struct Case {
    std::string label;
    std::int64_t seen;
    bool kept;
  };
  const Case cases[] = {
      {"main-aaaaaaaaaaaa", stamp - 31 * day, false},
      {"main-bbbbbbbbbbbb", stamp - 29 * day, true},
      {"main-cccccccccccc", 0, true},  // from a file without stamps: its span starts now
      {"main", stamp - 400 * day, true},
      {"mainx", stamp - 400 * day, true},
  };
  WindowStates states;
  for (const auto& c : cases) states[c.label] = {800, 600, std::nullopt, std::nullopt, false, false, c.seen};
  forget_unseen_windows(states, now);
  for (const auto& c : cases) EXPECT_EQ(states.contains(c.label), c.kept) << c.label;
  // Had the entry been dropped, operator[] would insert a fresh one with seen 0, and this would
  // still fail.
  EXPECT_EQ(states["main-cccccccccccc"].seen, stamp);
}

}  // namespace
}  // namespace tessaryn::webview
