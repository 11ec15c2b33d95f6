// The helm stand-in takes the command lines helm 3 takes and refuses the rest
// in helm's words; the helm tests rely on it refusing what helm would.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/process/process.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

using namespace testing;

// What one run left behind: the exit code and both output streams, unmerged, so that error text
// can be compared exactly.
struct Run {
  int exit;
  std::string out, err;
};

Run run_stand_in(const TempDir& dir, int major, std::vector<std::string> args) {
  dir.write("script.json", json::serialize(json::object{{"major", major}}));
  process::SpawnOptions o;
  o.argv = {TESSARYN_FAKE_HELM_BIN};
  for (auto& a : args) o.argv.push_back(std::move(a));
  o.env_set["FAKE_HELM_DIR"] = dir.path().string();
  process::Output out;
  // A failure here means the process could not be run to its end. A non-zero exit is not one, as
  // many cases below expect exit code 1.
  EXPECT_FALSE(process::run(o, std::chrono::milliseconds(20'000), out));
  return {out.status.code, out.out, out.err};
}

TEST(HelmStandIn, GrammarOfHelm3AndHelm4) {
  TempDir dir;
  auto values = dir.write("values.yaml", "a: 1\n").string();
  // The versions differ in one row pair: --force-conflicts is an unknown flag to 3 and accepted by
  // 4. The --post-renderer pair shows that a word starting with "-" does not count as an argument,
  // so without the chart only "web" is left of the 2 required.
  struct Case {
    int major;
    std::vector<std::string> args;
    int exit;
    std::string err;
  } cases[] = {
      {3, {"upgrade", "web", "repo/nginx", "--version", "1.2.0", "-f", values, "-n", "default", "--reset-values",
           "--kube-context", "ctx"}, 0, ""},
      {3, {"upgrade", "web", "repo/nginx", "--reset-values", "--force-conflicts"}, 1,
       "Error: unknown flag: --force-conflicts\n"},
      {4, {"upgrade", "web", "repo/nginx", "--reset-values", "--force-conflicts"}, 0, ""},
      // A chart word starting with "-" is an option to helm: here a valid one.
      {3, {"upgrade", "web", "--post-renderer=/bin/sh", "repo/nginx"}, 0, ""},
      {3, {"upgrade", "web", "--post-renderer=/bin/sh"}, 1, "Error: \"helm upgrade\" requires 2 arguments\n"},
      {3, {"upgrade", "web", "repo/nginx", "-x"}, 1, "Error: unknown shorthand flag: 'x' in -x\n"},
      {3, {"upgrade", "web", "repo/nginx", "--version"}, 1, "Error: flag needs an argument: --version\n"},
      {3, {"rollback", "-n", "default", "web", "3", "--kube-context", "ctx"}, 0, ""},
      {3, {"rollback", "-n", "default"}, 1, "Error: \"helm rollback\" requires at least 1 argument\n"},
      {3, {"rollback", "web", "-n"}, 1, "Error: flag needs an argument: 'n' in -n\n"},
      {3, {"uninstall", "-n", "default", "web", "db", "--kube-context", "ctx"}, 0, ""},
      {3, {"search", "repo", "/nginx", "--versions", "-o", "json", "--kube-context", "ctx"}, 0, ""},
      {3, {"version", "--short", "--kube-context", "ctx"}, 0, ""},
      {3, {"version", "extra"}, 1, "Error: \"helm version\" accepts no arguments\n"},
  };
  for (const auto& c : cases) {
    auto r = run_stand_in(dir, c.major, c.args);
    // The arguments as a JSON array, to identify the failing row.
    std::string line = json::serialize(json::value_from(c.args));
    EXPECT_EQ(r.exit, c.exit) << c.major << " " << line;
    EXPECT_EQ(r.err, c.err) << c.major << " " << line;
  }
  // The short version text has to follow the major number in the script.
  EXPECT_EQ(run_stand_in(dir, 3, {"version", "--short"}).out, "v3.21.4+g0e5b0d4\n");
  EXPECT_EQ(run_stand_in(dir, 4, {"version", "--short"}).out, "v4.0.1+g7c1ba47\n");
}

}  // namespace
}  // namespace tessaryn
