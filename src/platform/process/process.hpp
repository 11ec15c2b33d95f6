#pragma once
// Child processes: argv only, never a shell line; stdin is /dev/null unless
// asked otherwise; a child inherits no descriptor beyond 0, 1 and 2. A child's
// environment comes from a snapshot (environment.hpp), never from environ.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn::process {

struct SpawnOptions {
  std::vector<std::string> argv;                 // argv[0] is the program path
  EnvironmentSnapshot env;                       // the environment to start from; null: the current snapshot
  std::map<std::string, std::string> env_set;    // set on top of it
  std::vector<std::string> env_remove;           // removed from it
  std::optional<std::string> cwd;
  bool new_process_group = false;
  bool pipe_stdin = false;                        // else /dev/null
  bool pipe_stdout = true;                        // else /dev/null
  bool pipe_stderr = true;                        // else /dev/null, or as follows
  bool stderr_to_stdout = false;                  // unpiped errors join the output's pipe
};

// A started child. Destroying it while the child runs kills it (SIGKILL) and reaps it.
class Child {
 public:
  Child() = default;
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  // Descriptors handed over to the caller (-1 when not piped or already taken).
  int take_stdin() { return std::exchange(in_, -1); }
  int take_stdout() { return std::exchange(out_, -1); }
  int take_stderr() { return std::exchange(err_, -1); }

  void kill(int sig) const;
  void kill_group(int sig) const;
  // Blocks until the child exits.
  ExitStatus wait();
  // Non-blocking: the status when the child has exited.
  std::optional<ExitStatus> try_wait();
  bool running() const { return pid_ > 0 && !status_; }
  // Lets the child run on unsupervised: it is neither killed nor waited for.
  // A reaper thread collects its exit so that it leaves no zombie.
  void detach();

 private:
  friend FailurePtr spawn(const SpawnOptions& opts, Child& out);
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::optional<ExitStatus> status_;
  void close_all();
};

// Starts the child; a failure to start is returned (errno as an I/O failure).
FailurePtr spawn(const SpawnOptions& opts, Child& out);

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs to completion, reading both outputs; past the limit the child's process
// group (or the child alone) is killed with SIGKILL and timed_out is set.
FailurePtr run(const SpawnOptions& opts, std::optional<std::chrono::milliseconds> limit, Output& result);

ExitStatus exit_status_from_wait(int wstatus);

// The first "dir/name" for the entries of a PATH value that accept() takes.
// Empty and relative entries are skipped: the working directory is no place
// to run programs from.
std::optional<std::string> search_path(std::string_view name, std::string_view path_value,
                                       bool (*accept)(const std::string& candidate));

}  // namespace tessaryn::process
