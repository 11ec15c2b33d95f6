// The executable itself, started as a person starts it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

TEST(Executable, OpensTheMainWindowWithTheEmbeddedUi) {
  auto home = fresh_home("binary");
  process::SpawnOptions so;
  so.argv = {TESSARYN_BIN};
  so.env_set = {{"TESSARYN_LOG", "debug"}, {"SHELL", "/bin/sh"}};
  so.pipe_stderr = false;
  process::Child child;
  ASSERT_FALSE(process::spawn(so, child));
  int out = child.take_stdout();
  std::string seen;
  bool ready = read_until(out, "window main rendered; list_all_portforward answered []", 30s, seen);
  EXPECT_TRUE(ready) << seen;
  EXPECT_NE(seen.find("Tessaryn 1.21.6 is starting"), std::string::npos);
  EXPECT_NE(seen.find("IPC command 'list_all_portforward' with payload: {}"), std::string::npos);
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

}  // namespace
}  // namespace tessaryn::window_testing
