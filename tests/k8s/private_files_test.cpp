// The files handed to helm and to terminals follow the one temporary-file rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "k8s/helm_values_file.hpp"
#include "k8s/terminals_kubeconfig.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "terminal_launcher/launcher.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// A relative TMPDIR names a directory that moves with the working directory
// of whoever reads the path: the files go to /tmp instead.
TEST(PrivateFiles, ARelativeTmpdirIsNotFollowed) {
  testing::TempDir cwd;
  struct InDirectory {
    explicit InDirectory(const fs::path& p) { fs::current_path(p); }
    ~InDirectory() { fs::current_path(saved); }
    fs::path saved = fs::current_path();
  } in(cwd.path());
  testing::ScopedEnvironment env;
  env.set("TMPDIR", ".");
  struct Case {
    const char* what;
    std::function<std::string()> write;  // the file's path
  };
  std::optional<ValuesFile> values;
  const Case cases[] = {
      {"helm values", [&] { return values.emplace(ValuesFile::write("a: 1\n")).path(); }},
      {"terminal kubeconfig", [] { return write_terminal_kubeconfig("kind: Config\n").value(); }},
      {"terminal script", [] { return write_terminal_script("true", {}).value(); }},
  };
  for (const auto& c : cases) {
    auto path = fs::path(c.write());
    EXPECT_EQ(path.parent_path().parent_path(), fs::path("/tmp")) << c.what << ": " << path;
    EXPECT_TRUE(fs::is_regular_file(path)) << c.what;
    fs::remove_all(path.parent_path());
  }
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

}  // namespace
}  // namespace tessaryn
