#include "platform/process/environment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/process/process.hpp"
#include "support/scoped_env.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

std::string child_output(const process::SpawnOptions& base, const std::string& script) {
  process::SpawnOptions opts = base;
  opts.argv = {"/bin/sh", "-c", script};
  process::Output out;
  EXPECT_EQ(process::run(opts, std::chrono::seconds(10), out), nullptr);
  return out.out;
}

TEST(ChildEnvironment, ChildrenStartFromTheSnapshot) {
  testing::ScopedEnvironment env;
  env.set("TESSARYN_ONLY_IN_SNAPSHOT", "snap");
  env.unset("HOME");  // still in the process environment
  process::SpawnOptions opts;
  EXPECT_EQ(child_output(opts, "printf '%s|%s' \"$TESSARYN_ONLY_IN_SNAPSHOT\" \"${HOME-unset}\""), "snap|unset");
  EXPECT_EQ(std::getenv("TESSARYN_ONLY_IN_SNAPSHOT"), nullptr);

  // A copy handed to the child, changed on top: the current snapshot is not touched.
  auto copy = *process::environment_snapshot();
  copy["TESSARYN_ONLY_IN_SNAPSHOT"] = "copy";
  opts.env = std::make_shared<const process::Environment>(std::move(copy));
  opts.env_set = {{"EXTRA", "x"}};
  EXPECT_EQ(child_output(opts, "printf '%s|%s' \"$TESSARYN_ONLY_IN_SNAPSHOT\" \"$EXTRA\""), "copy|x");
  EXPECT_EQ(process::environment_variable("TESSARYN_ONLY_IN_SNAPSHOT"), "snap");
}

// Children spawned on several threads while the snapshot is replaced again and
// again each see one whole snapshot: two variables written together agree.
TEST(ChildEnvironment, SpawningWhileTheSnapshotIsReplaced) {
  testing::ScopedEnvironment env;
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (int n = 0; !done; ++n) {
      auto next = *process::environment_snapshot();
      next["TESSARYN_A"] = std::to_string(n);
      next["TESSARYN_B"] = std::to_string(n);
      for (int k = 0; k < 20; ++k) next["TESSARYN_FILL_" + std::to_string(k)] = std::string(64, 'x');
      process::replace_environment(std::move(next));
    }
  });
  std::vector<std::thread> spawners;
  std::atomic<int> mismatches{0}, runs{0};
  for (int t = 0; t < 4; ++t)
    spawners.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        process::SpawnOptions opts;
        opts.argv = {"/bin/sh", "-c", "printf '%s=%s' \"$TESSARYN_A\" \"$TESSARYN_B\""};
        process::Output out;
        if (process::run(opts, std::chrono::seconds(10), out)) continue;
        auto eq = out.out.find('=');
        if (eq == std::string::npos || out.out.substr(0, eq) != out.out.substr(eq + 1)) ++mismatches;
        ++runs;
      }
    });
  for (auto& t : spawners) t.join();
  done = true;
  swapper.join();
  EXPECT_EQ(runs, 100);
  EXPECT_EQ(mismatches, 0);
}

// The process environment is written once, at start-up, before other threads
// exist; nothing else in the sources writes it.
TEST(ChildEnvironment, OnlyStartUpWritesTheProcessEnvironment) {
  fs::path src = fs::path(TESSARYN_TEST_DATA) / ".." / ".." / "src";
  std::vector<std::string> writers, publishers;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line, name = fs::relative(entry.path(), src).string();
    while (std::getline(in, line)) {
      for (std::string_view call : {"setenv(", "putenv(", "clearenv("})
        if (line.find(call) != std::string::npos) writers.push_back(name);
      if (line.find("publish_environment_at_start_up()") != std::string::npos) publishers.push_back(name);
    }
  }
  EXPECT_EQ(writers, std::vector<std::string>{"env.cpp"});
  std::sort(publishers.begin(), publishers.end());
  EXPECT_EQ(publishers, (std::vector<std::string>{"app.cpp", "env.cpp", "env.hpp"}));
}

}  // namespace
}  // namespace tessaryn
