#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "k8s/cmd.hpp"
#include "platform/process/async_io.hpp"
#include "state.hpp"
#include "support/scoped_env.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

class CliRunner : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("tessaryn-cli-" + std::to_string(::getpid()));
  testing::ScopedEnvironment env;
  std::shared_ptr<TessarynState> state = make_state("", "", "");
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    tool("kubectl", "printf '%s|' \"$@\"; printf 'KUBECONFIG=%s' \"$KUBECONFIG\"");
    tool("helm", "printf 'no such release\\n' >&2; exit 1");
    env.set("PATH", dir.string() + ":/usr/bin:/bin");
  }
  void TearDown() override { fs::remove_all(dir); }
  void tool(const std::string& name, const std::string& body) {
    std::ofstream(dir / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / name, fs::perms::owner_all);
  }
};

TEST_F(CliRunner, ArgumentsThenTheContextOption) {
  auto out = run_cli(*state, {"kubectl", "--context", "prod", {"rollout", "undo", "deploy/web"}});
  EXPECT_EQ(out, "rollout|undo|deploy/web|--context|prod|KUBECONFIG=");  // an unresolved context gets an empty KUBECONFIG
}

TEST_F(CliRunner, FailuresCarryTheErrorStreamAndCode) {
  try {
    run_cli(*state, {"helm", "--kube-context", "prod", {"rollback", "web"}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error, (CommandError{0, "helm error: no such release\n (code 1)", false}));
  }
  tool("helm", "kill -KILL $$");
  try {
    run_cli(*state, {"helm", "--kube-context", "prod", {}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error.message, "helm error:  (code 0)");
  }
  fs::permissions(dir / "kubectl", fs::perms::owner_read);
  try {
    run_cli(*state, {"kubectl", "--context", "prod", {}});
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_TRUE(f.error.message.starts_with("kubectl error: Os { code: 13, kind: PermissionDenied")) << f.error.message;
  }
}

TEST_F(CliRunner, CancellableRunsStopOnCancel) {
  tool("kubectl", "exec sleep 30");
  boost::asio::io_context io;
  auto child = spawn_cli(*state, {"kubectl", "--context", "prod", {"drain", "node-1"}});
  std::optional<std::optional<ExitStatus>> result;
  boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
    result = co_await wait_cancellable(*state, "drain-1", child);
  }, boost::asio::detached);
  io.run_for(std::chrono::milliseconds(50));
  state->cancellable_operations.lock("x")->at("drain-1").cancel();
  io.restart();
  io.run();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);  // cancelled
  EXPECT_TRUE(state->cancellable_operations.lock("x")->empty());
}

}  // namespace
}  // namespace tessaryn
