#include "platform/process/environment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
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

// The import fills the snapshot on its own thread: the caller goes on at once,
// a reader elsewhere waits for it and gets the imported values, the import's
// own reads (its shell, its child's environment) never wait for themselves,
// and `landed` runs once the new snapshot is in place.
TEST(ChildEnvironmentImport, ReadersWaitForTheImportOffTheCallersThread) {
  testing::ScopedEnvironment env;
  env.set("TESSARYN_IMPORTED", "before");
  std::promise<void> reader_entered;
  std::promise<std::string> seen_by_landed;
  std::optional<std::string> seen_by_import;
  bool begun = process::begin_environment_import(
      [&](const process::Environment& current) {
        seen_by_import = process::environment_variable("TESSARYN_IMPORTED");
        reader_entered.get_future().wait();
        auto next = current;
        next["TESSARYN_IMPORTED"] = "after";
        return next;
      },
      [&] { seen_by_landed.set_value(process::environment_variable("TESSARYN_IMPORTED").value_or("")); },
      std::chrono::minutes(1));
  ASSERT_TRUE(begun);
  EXPECT_TRUE(process::environment_import_pending());
  EXPECT_FALSE(process::begin_environment_import([](const process::Environment& e) { return e; }, {},
                                                 std::chrono::minutes(1)));
  std::optional<std::string> seen_by_reader;
  std::thread reader([&] {
    reader_entered.set_value();
    seen_by_reader = process::environment_variable("TESSARYN_IMPORTED");
  });
  reader.join();
  auto landed = seen_by_landed.get_future();
  ASSERT_EQ(landed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(seen_by_import, "before");
  EXPECT_EQ(seen_by_reader, "after");
  EXPECT_EQ(landed.get(), "after");
  EXPECT_FALSE(process::environment_import_pending());
}

// A reader waits no longer than the bound; an import that fails leaves the
// snapshot as it was and lets readers go.
TEST(ChildEnvironmentImport, WaitsAreBoundedAndAFailedImportChangesNothing) {
  testing::ScopedEnvironment env;
  env.set("TESSARYN_IMPORTED", "before");
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> done;
  ASSERT_TRUE(process::begin_environment_import(
      [released](const process::Environment&) -> process::Environment {
        released.wait();
        throw std::runtime_error("the shell failed");
      },
      [&] { done.set_value(); }, std::chrono::milliseconds(20)));
  EXPECT_EQ(process::environment_variable("TESSARYN_IMPORTED"), "before");  // after the bound
  EXPECT_TRUE(process::environment_import_pending());
  release.set_value();
  auto finished = done.get_future();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(process::environment_import_pending());
  EXPECT_EQ(process::environment_variable("TESSARYN_IMPORTED"), "before");
}

// Nothing in the sources writes the process environment: other threads read
// it (libraries, GTK) and the login shell's environment lands while they run.
TEST(ChildEnvironment, NothingWritesTheProcessEnvironment) {
  fs::path src = fs::path(TESSARYN_TEST_DATA) / ".." / ".." / "src";
  std::vector<std::string> writers;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line, name = fs::relative(entry.path(), src).string();
    while (std::getline(in, line))
      for (std::string_view call : {"setenv(", "putenv(", "clearenv("})
        if (line.find(call) != std::string::npos) writers.push_back(name);
  }
  EXPECT_EQ(writers, std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaryn
