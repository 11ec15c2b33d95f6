// The executable itself, started as a person starts it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview/window_state.hpp"

#include "platform/process/process.hpp"
#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

// Reads the child's output until a line holds the needle or the limit passes.
bool read_until(int fd, const std::string& needle, std::chrono::milliseconds limit, std::string& seen) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (seen.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

constexpr const char* kReady = "window main rendered; list_contexts answered";

// Starts the executable with debug records on its standard output, its errors
// (a sanitizer's report among them) joined to it; the child and the descriptor
// of that output.
int start_executable(process::Child& child, std::vector<std::string> args = {}) {
  process::SpawnOptions so;
  so.argv = {TESSARYN_BIN};
  so.argv.insert(so.argv.end(), args.begin(), args.end());
  so.env_set = {{"TESSARYN_LOG", "debug"}, {"SHELL", "/bin/sh"}};
  // The child's environment is the snapshot taken at start: the test's own
  // directories (fresh_home) are handed on by name.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    if (const char* value = std::getenv(name)) so.env_set[name] = value;
  so.pipe_stderr = false;
  so.stderr_to_stdout = true;
  if (process::spawn(so, child)) return -1;
  return child.take_stdout();
}

TEST(Executable, OpensTheMainWindowWithTheEmbeddedUi) {
  auto home = fresh_home("binary");
  process::Child child;
  int out = start_executable(child);
  ASSERT_GE(out, 0);
  std::string seen;
  bool ready = read_until(out, kReady, 30s, seen);
  EXPECT_TRUE(ready) << seen;
  EXPECT_NE(seen.find("Tessaryn 1.21.6 is starting"), std::string::npos);
  EXPECT_NE(seen.find("IPC command 'list_contexts' with payload: {}"), std::string::npos);
  if (ready) screenshot("executable-main-window");
  // The desktop entry's New Window action is a second launch: the running
  // instance opens the window and the second process ends.
  process::SpawnOptions again;
  again.argv = {TESSARYN_BIN, "--new-window"};
  process::Output second;
  ASSERT_FALSE(process::run(again, std::chrono::milliseconds(30000), second));
  EXPECT_TRUE(second.status.success()) << second.err;
  EXPECT_TRUE(read_until(out, "window main-", 30s, seen)) << seen;
  child.kill(SIGTERM);
  child.wait();
  ::close(out);
}

// Waits for the child to end, at most for the limit, and takes in what it
// wrote until then (what it writes as it ends says why it failed).
std::optional<ExitStatus> wait_for_exit(process::Child& child, std::chrono::milliseconds limit, int out,
                                        std::string& seen) {
  pollfd p{child.pidfd(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
  read_until(out, "\x01 never written", 5s, seen);
  return child.try_wait();
}

TEST(Executable, CtrlQEndsTheProcessWithStatusZeroAfterItsWindowsAreDestroyed) {
  fresh_home("binary-quit");
  process::Child child;
  int out = start_executable(child);
  ASSERT_GE(out, 0);
  std::string seen;
  ASSERT_TRUE(read_until(out, kReady, 30s, seen)) << seen;
  EXPECT_TRUE(press_ctrl_key(find_toplevel("Context Selector"), "q"));
  read_until(out, "quitting", 10s, seen);
  auto status = wait_for_exit(child, 10s, out, seen);
  if (!status) child.kill(SIGKILL);
  ASSERT_TRUE(status) << seen;
  EXPECT_TRUE(status->success()) << status->text() << "\n" << seen;
  auto destroyed = seen.find("window main destroyed");
  EXPECT_NE(destroyed, std::string::npos) << seen;
  EXPECT_LT(destroyed, seen.find("quitting")) << seen;
  ::close(out);
}

TEST(Executable, TerminationSavesTheWindowStateAndForgetsWindowsLongUnseen) {
  auto home = fresh_home("binary-term");
  auto file = home / "config" / "dev.tessaryn.desktop" / ".window-state.json";
  auto now = std::chrono::system_clock::now();
  auto days_ago = [&](int days) { return webview::seen_stamp(now - std::chrono::hours(24 * days)); };
  webview::WindowStates before;
  before["main-oldoldoldold"] = {900, 600, std::nullopt, std::nullopt, false, false, days_ago(31)};
  before["main-recentrecent"] = {900, 600, std::nullopt, std::nullopt, false, false, days_ago(29)};
  ASSERT_TRUE(webview::write_window_states(file, before));
  process::Child child;
  int out = start_executable(child);
  ASSERT_GE(out, 0);
  std::string seen;
  ASSERT_TRUE(read_until(out, kReady, 30s, seen)) << seen;
  child.kill(SIGTERM);
  read_until(out, "quitting", 10s, seen);
  auto status = wait_for_exit(child, 10s, out, seen);
  if (!status) child.kill(SIGKILL);
  ASSERT_TRUE(status) << seen;
  EXPECT_TRUE(status->success()) << status->text() << "\n" << seen;
  EXPECT_LT(seen.find("window main destroyed"), seen.find("quitting")) << seen;
  auto after = webview::read_window_states(file);
  EXPECT_FALSE(after.contains("main-oldoldoldold"));
  ASSERT_TRUE(after.contains("main-recentrecent"));
  ASSERT_TRUE(after.contains("main"));
  EXPECT_EQ(after["main"].width, 1920);
  EXPECT_GE(after["main"].seen, webview::seen_stamp(now));
  ::close(out);
}

TEST(Executable, ServedTerminationQuitsAsTheMenusQuitDoes) {
  fresh_home("serve-term");
  process::Child child;
  int out = start_executable(child, {"--serve"});
  ASSERT_GE(out, 0);
  std::string seen;
  ASSERT_TRUE(read_until(out, "serving http://127.0.0.1:", 30s, seen)) << seen;
  child.kill(SIGTERM);
  EXPECT_TRUE(read_until(out, "quitting", 10s, seen)) << seen;
  auto status = wait_for_exit(child, 10s, out, seen);
  if (!status) child.kill(SIGKILL);
  ASSERT_TRUE(status) << seen;
  EXPECT_TRUE(status->success()) << status->text() << "\n" << seen;
  ::close(out);
}

}  // namespace
}  // namespace tessaryn::window_testing
