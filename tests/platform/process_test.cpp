#include "platform/process/async_io.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <sys/wait.h>

#include "support/descriptors.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

TEST(Process, RunCapturesBothOutputsAndTheStatus) {
  process::SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"};
  o.env_set = {{"TESSARYN_X", "1"}};
  process::Output out;
  ASSERT_EQ(process::run(o, std::nullopt, out), nullptr);
  EXPECT_EQ(out.out, "out\n");
  EXPECT_EQ(out.err, "err\n");
  EXPECT_EQ(out.status.text(), "exit status: 3");
}

TEST(Process, ErrorsCanJoinTheOutputInTheOrderWritten) {
  process::SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "echo out; echo err >&2; echo more"};
  o.pipe_stderr = false;
  o.stderr_to_stdout = true;
  process::Output out;
  ASSERT_EQ(process::run(o, std::chrono::seconds(20), out), nullptr);
  EXPECT_EQ(out.out, "out\nerr\nmore\n");
  EXPECT_EQ(out.err, "");
}

TEST(Process, AChildInheritsOnlyItsStandardStreams) {
  testing::TempDir dir;
  testing::LeakyDescriptors leaked;
  auto lister = testing::descriptor_lister(dir / "lister", dir / "fds");
  process::SpawnOptions o;
  o.argv = {lister.string()};
  o.pipe_stdin = true;
  process::Output out;
  ASSERT_EQ(process::run(o, std::chrono::seconds(20), out), nullptr);
  EXPECT_EQ(testing::numbers(testing::listed_descriptors(dir / "fds")), (std::vector<int>{0, 1, 2})) << out.err;
}

// A restart runs the new image in this process: it keeps the standard streams only.
TEST(Process, ARestartKeepsOnlyTheStandardStreams) {
  testing::Watchdog dog("a restart listing its descriptors");
  testing::TempDir dir;
  testing::LeakyDescriptors leaked;
  auto lister = testing::descriptor_lister(dir / "lister", dir / "fds", "exit 0");
  testing::TestApp handle;  // its restart is the application's own
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    handle.restart(lister);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto listed = testing::listed_descriptors(dir / "fds");
  for (int fd : {0, 1, 2}) listed.erase(fd);
  EXPECT_TRUE(listed.empty()) << listed.begin()->first << " -> " << listed.begin()->second;
}

TEST(Process, StartFailureIsAnOsError) {
  process::SpawnOptions o;
  o.argv = {"/nonexistent/tool"};
  process::Child c;
  auto f = process::spawn(o, c);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->os_error, ENOENT);
}

TEST(Process, AsyncLinesAndExit) {
  asio::io_context io;
  process::SpawnOptions o;
  // Lines past the bound of 5 bytes keep their first 5; the third one is longer
  // than a single read of the pipe, the last one longer and without a line feed.
  o.argv = {"/bin/sh", "-c", "printf 'a\\nb\\r\\n'; head -c 20000 /dev/zero | tr '\\0' x; printf '\\nfive5\\nlast-and-long'; kill -TERM $$"};
  process::Child c;
  ASSERT_EQ(process::spawn(o, c), nullptr);
  std::vector<std::string> lines;
  ExitStatus status;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    process::PipeReader r(io.get_executor(), c.take_stdout());
    while (auto l = co_await r.read_line(5)) lines.push_back(*l + (r.line_cut() ? "+" : ""));
    status = co_await process::wait_exit(c);
  }, asio::detached);
  io.run();
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\r", "xxxxx+", "five5", "last-+"}));
  EXPECT_EQ(status.text(), "signal: 15 (SIGTERM)");
}

}  // namespace
}  // namespace tessaryn
