/*
 * Covers preparing the process environment: completing PATH, raising the file descriptor limit and
 * importing what a login shell prints. The system calls are replaced by the functions in RlimitOps
 * and the shell by a script from FakeShell, so results do not depend on the machine's own limits
 * or shell setup. Imported variables are read back with environment_variable, since they go into a
 * snapshot and not into the process environment that getenv sees.
 */
#include "env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/logging.hpp"
#include "base/timings.hpp"
#include "observability.hpp"
#include "platform/process/environment.hpp"
#include "support/scoped_env.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// The given text is kept as it is and the absent directories follow in a fixed order. Comparison
// ignores repeated and trailing slashes, so /usr/bin/ counts as /usr/bin and /usr//local/bin as
// /usr/local/bin. An empty PATH keeps its empty first entry, hence the leading colon.
TEST(CompletePath, AppendsMissingDirectoriesInOrder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/usr/bin:/bin", "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin:/usr/local/sbin:/usr/sbin"},
      {"/usr/bin/::/opt/homebrew/bin", "/usr/bin/::/opt/homebrew/bin:/usr/local/bin:/usr/local/sbin:/usr/sbin"},
      {"", ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/usr/local/sbin:/usr/sbin"},
      {"/usr//local/bin:/opt/homebrew/bin:/usr/bin:/usr/sbin:/usr/local/sbin",
       "/usr//local/bin:/opt/homebrew/bin:/usr/bin:/usr/sbin:/usr/local/sbin"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_path(c.in), c.out) << c.in;
}

// Captures what the logger writes.
struct LogCapture {
  // file has to be declared before f, because members are initialized in declaration order and f
  // opens that path. The process id keeps parallel test runs apart.
  fs::path file = fs::temp_directory_path() / ("tessaryn-log-" + std::to_string(::getpid()));
  std::FILE* f = std::fopen(file.c_str(), "w+");
  LogCapture() {
    logging::Config cfg;
    cfg.level = logging::Level::Debug;
    cfg.console = f;
    logging::init(cfg);
  }
  ~LogCapture() {
    // The logger must drop the stream before it is closed, or a later record would be written to a
    // closed file.
    logging::init({});
    std::fclose(f);
    fs::remove(file);
  }
  std::string text() {
    // The text is read through a second handle, which does not see what is still in the buffer of
    // f.
    std::fflush(f);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The new soft limit is the smaller of 2048 and the hard limit, so 256 with a hard limit of 1024
// becomes 1024. A soft limit already above 2048, or unlimited, is left alone without a call to set
// it and without a log record.
TEST(FdLimit, RaisesToTwoThousandOrTheHardLimit) {
  struct Case {
    rlim_t soft, hard;
    std::optional<rlim_t> set_to;
    std::string record;
  } cases[] = {
      {256, 10240, 2048, "Raised file descriptor limit to 2048"},
      {256, 1024, 1024, "Raised file descriptor limit to 1024"},
      {4096, 10240, std::nullopt, ""},
      {RLIM_INFINITY, RLIM_INFINITY, std::nullopt, ""},
      {256, RLIM_INFINITY, 2048, "Raised file descriptor limit to 2048"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    std::optional<rlimit> set;
    RlimitOps ops{[&](rlimit& r) {
                    r = {c.soft, c.hard};
                    return true;
                  },
                  [&](const rlimit& r) {
                    set = r;
                    return true;
                  }};
    raise_fd_limit(ops);
    if (c.set_to) {
      ASSERT_TRUE(set);
      EXPECT_EQ(set->rlim_cur, *c.set_to);
      // The hard limit has to be passed back unchanged: an unprivileged process that lowers it
      // cannot raise it again.
      EXPECT_EQ(set->rlim_max, c.hard);
      EXPECT_NE(log.text().find(c.record), std::string::npos);
    } else {
      EXPECT_FALSE(set);
      EXPECT_EQ(log.text(), "");
    }
  }
}

// Neither failure stops the caller; it shows up in the log alone. The second record names the
// value that was tried, 2048, as the hard limit of 5000 leaves room for it.
TEST(FdLimit, FailuresAreWarnings) {
  LogCapture log;
  raise_fd_limit({[](rlimit&) { return false; }, [](const rlimit&) { return true; }});
  EXPECT_NE(log.text().find("[tessaryn] Failed to get file descriptor limit"), std::string::npos);
  raise_fd_limit({[](rlimit& r) {
                    r = {100, 5000};
                    return true;
                  },
                  [](const rlimit&) { return false; }});
  EXPECT_NE(log.text().find("Failed to raise file descriptor limit to 2048"), std::string::npos);
}

// A stand-in login shell written as a script, named by SHELL in the snapshot.
class FakeShell {
 public:
  explicit FakeShell(const std::string& body) {
    // The process id separates test runs and the counter separates scripts within one run.
    path_ = fs::temp_directory_path() / ("tessaryn-shell-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before anything executes it.
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path_, fs::perms::owner_all);
    env.set("SHELL", path_.string());
  }
  ~FakeShell() { fs::remove(path_); }
  testing::ScopedEnvironment env;

 private:
  static inline int n_ = 0;
  fs::path path_;
};

using process::environment_variable;

TEST(ShellEnvironment, ImportsWhatTheShellPrintsDespiteAGreeting) {
  // The shell gets "-l -i -c SCRIPT": run the script after a greeting, with extra variables.
  FakeShell shell("echo 'Welcome!'; printf '\\033[1mbold\\033[0m'; export TESSARYN_TEST_VAR='a b=c'; "
                  "export PATH=/usr/bin:/bin; eval \"$4\"");
  shell.env.set("TESSARYN_KEPT", "1");
  import_shell_environment();
  EXPECT_EQ(environment_variable("TESSARYN_TEST_VAR"), "a b=c");
  EXPECT_EQ(environment_variable("PATH"), "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin:/usr/local/sbin:/usr/sbin");
  EXPECT_EQ(environment_variable("TESSARYN_KEPT"), "1");  // variables the shell does not print stay
  // The process environment is left alone: other threads may be reading it.
  EXPECT_EQ(std::getenv("TESSARYN_TEST_VAR"), nullptr);
}

TEST(ShellEnvironment, TheLogLevelComesFromTheImportedEnvironment) {
  FakeShell shell("export TESSARYN_LOG=TRACE; eval \"$4\"");
  shell.env.set("TESSARYN_LOG", "warn");
  // Read once before the import to show that the shell's value replaces the earlier one. Code that
  // wants the user's level must therefore ask after the import. The upper-case TRACE is accepted
  // just like the lower-case warn.
  EXPECT_EQ(log_level_from_env(), logging::Level::Warn);
  import_shell_environment();
  EXPECT_EQ(log_level_from_env(), logging::Level::Trace);
}

TEST(ShellEnvironment, AFailingShellLeavesTheEnvironmentAndStillCompletesPath) {
  FakeShell shell("echo broken >&2; exit 3");
  shell.env.set("PATH", "/bin");
  ::testing::internal::CaptureStdout();
  import_shell_environment();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("failed to read env variables: exit status: 3")) << out;
  EXPECT_EQ(environment_variable("PATH"), "/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/usr/local/sbin:/usr/sbin");
}

// An unset PATH differs from an empty one: complete_path would turn the empty string into a list
// of directories, while here no variable is created.
TEST(ShellEnvironment, UnsetPathStaysUnset) {
  FakeShell shell("exit 1");
  shell.env.unset("PATH");
  ::testing::internal::CaptureStdout();
  import_shell_environment();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(environment_variable("PATH"), std::nullopt);
}

TEST(ShellEnvironment, AHangingShellIsStoppedAtTheLimit) {
  Timings t = timings();
  Timings shortened = t;
  shortened.login_shell_limit = Millis(200);
  set_timings(shortened);
  // The background sleep inherits the shell's output, so a reader waiting for end of file could be
  // held up by it for 30 seconds even after the shell itself is stopped.
  FakeShell shell("sleep 30 & sleep 30");
  auto env = read_login_shell_environment();
  EXPECT_EQ(env.error, "the login shell did not finish in time");
  // Timings are shared by the whole process, so the short limit must not reach later tests.
  set_timings(t);
}

}  // namespace
}  // namespace tessaryn
