/*
 * Builds a small directory tree, points PATH at parts of it and checks which file find_program
 * returns. The first matching entry that is not a directory should win. A failed search throws
 * CommandFailure, whose code depends on the program name.
 */
#include "k8s/cmd.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/scoped_env.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

class FindProgram : public ::testing::Test {
 protected:
  fs::path root = fs::temp_directory_path() / ("tessaryn-path-" + std::to_string(::getpid()));
  testing::ScopedEnvironment env;
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root / "a" / "kubectl");  // a directory is skipped
    fs::create_directories(root / "b");
    fs::create_directories(root / "c");
    std::ofstream(root / "b" / "real-kubectl") << "#!/bin/sh\n";
    fs::create_symlink(root / "b" / "real-kubectl", root / "b" / "kubectl");
    std::ofstream(root / "c" / "helm") << "not executable\n";
  }
  void TearDown() override {
    fs::remove_all(root);
  }
};

TEST_F(FindProgram, SkipsDirectoriesEmptyAndRelativeEntries) {
  fs::current_path(root / "c");  // "helm" exists in the working directory too
  // The leading colon gives an empty entry. The search passes it, a relative one, a missing
  // directory and a directory named kubectl before reaching b; its trailing slash is not doubled
  // in the result, and the symlink is returned unresolved.
  std::string path = ":relative:" + (root / "missing").string() + ":" + (root / "a").string() + ":" +
                     (root / "b").string() + "/:" + (root / "c").string();
  env.set("PATH", path);
  EXPECT_EQ(find_program("kubectl"), (root / "b" / "kubectl").string());
  EXPECT_EQ(find_program("helm"), (root / "c" / "helm").string());  // no execute check
  // The working directory still holds a helm file, so a hit here would mean the empty entry was
  // read as the current directory.
  env.set("PATH", ":relative");
  try {
    find_program("helm");
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.error, (CommandError{9001, "Could not find 'helm' binary on your system PATH.", false}));
  }
  // The working directory belongs to the process, so leave root before TearDown deletes it.
  fs::current_path(fs::temp_directory_path());
}

TEST_F(FindProgram, NotFoundCodes) {
  env.unset("PATH");
  struct Case {
    std::string name;
    std::uint16_t code;
  } cases[] = {{"kubectl", 9000}, {"helm", 9001}, {"gcloud", 404}};
  for (const auto& c : cases) {
    try {
      find_program(c.name);
      FAIL();
    } catch (const CommandFailure& f) {
      EXPECT_EQ(f.error.code, c.code);
      EXPECT_EQ(f.error.message, "Could not find '" + c.name + "' binary on your system PATH.");
      EXPECT_FALSE(f.error.log);
    }
  }
}

}  // namespace
}  // namespace tessaryn
