#include "platform/host/temp_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::host {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A umask for one test.
struct ScopedUmask {
  explicit ScopedUmask(mode_t m) : saved(::umask(m)) {}
  ~ScopedUmask() { ::umask(saved); }
  mode_t saved;
};

TEST(PrivateTempFiles, OnlyAnAbsoluteTmpdirIsTheRoot) {
  testing::TempDir dir;
  testing::ScopedEnvironment env;
  const std::string abs = dir.path().string();
  struct Case {
    std::optional<std::string> tmpdir;
    std::string root;
  };
  const Case cases[] = {
      {abs, abs},
      {abs + "//", abs},
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"relative/tmp", "/tmp"},  // would follow the reader's working directory
      {".", "/tmp"},
  };
  for (const auto& c : cases) {
    if (c.tmpdir) env.set("TMPDIR", *c.tmpdir);
    else env.unset("TMPDIR");
    EXPECT_EQ(temp_root(), c.root) << c.tmpdir.value_or("<unset>");
    auto file = write_private_file("tessaryn-test-", "f", 0600, "x");
    ASSERT_TRUE(file) << c.tmpdir.value_or("<unset>");
    EXPECT_EQ(fs::path(file->dir).parent_path(), fs::path(c.root));
    remove_private_file(*file);
    EXPECT_FALSE(fs::exists(file->dir));
  }
}

// The modes hold whatever the umask, and the content may name its directory.
TEST(PrivateTempFiles, FinalModesInAFreshDirectoryOfItsOwn) {
  testing::TempDir dir;
  testing::ScopedEnvironment env;
  env.set("TMPDIR", dir.path().string());
  ScopedUmask umask(0277);
  auto a = write_private_file("tessaryn-test-", "script.sh", 0700, [](const std::string& d) { return "cd " + d; });
  auto b = write_private_file("tessaryn-test-", "script.sh", 0600, std::string_view("data"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a->dir, b->dir);
  EXPECT_EQ(a->path, a->dir + "/script.sh");
  EXPECT_EQ(mode_of(a->dir), 0700u);
  EXPECT_EQ(mode_of(a->path), 0700u);
  EXPECT_EQ(mode_of(b->path), 0600u);
  EXPECT_EQ(testing::read_text(a->path), "cd " + a->dir);
  EXPECT_EQ(testing::read_text(b->path), "data");
  remove_private_file(*a);
  remove_private_file(*b);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A root that cannot take a directory: the step and the template are named.
  env.set("TMPDIR", (dir / "missing").string());
  auto failed = write_private_file("tessaryn-test-", "f", 0600, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().step, PrivateFileFailure::Step::Directory);
  EXPECT_EQ(failed.error().error, ENOENT);
  EXPECT_EQ(failed.error().path, (dir / "missing/tessaryn-test-XXXXXX").string());
}

}  // namespace
}  // namespace tessaryn::host
