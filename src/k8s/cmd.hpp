#pragma once
// The runner for kubectl and helm, and the cancellation of long-running runs.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "command/command_error.hpp"
#include "command/invoke.hpp"
#include "platform/process/process.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <vector>

namespace tessaryn {

struct TessarynState;

// Looks a program up on PATH. Empty and relative PATH entries are skipped: the
// application's working directory is no place to run programs from. The first
// entry that holds a regular file (following links) of that name wins.
std::optional<std::string> find_in_path(const std::string& name);

// find_in_path, or CommandError 9000 (kubectl), 9001 (helm), 404 (other):
// "Could not find '{}' binary on your system PATH."
std::string find_program(const std::string& name);  // throws CommandFailure

void cmd_cancel_operation(Invoke& inv);

// One kubectl or helm run for a context: the program found on PATH, then the
// arguments, then the context option and the context name; KUBECONFIG holds the
// files that define the context (child_kubeconfig).
struct CliInvocation {
  std::string program;         // "kubectl" or "helm"
  std::string context_option;  // "--context" or "--kube-context"
  std::string context;
  std::vector<std::string> args;
};

// Starts the run with piped output and returns at once. Throws CommandFailure.
process::Child spawn_cli(TessarynState& state, const CliInvocation& cli);
// Runs to completion without holding a runtime thread: standard output of a
// successful run, else CommandError "{program} error: {stderr} (code {code})".
// Both pipes are read while the child runs. A run past timings().cli_run_limit
// is killed (SIGKILL) and fails with "{program} error: did not finish within
// {span}; stopped". Throws CommandFailure.
boost::asio::awaitable<std::string> run_cli(TessarynState& state, CliInvocation cli);

// The two output readers of a spawned child, each a task of its own started at
// construction (standard output first), so that a chatty child never stalls on
// a full pipe while its caller waits for the exit. Destroying it stops them.
class CliOutput {
 public:
  CliOutput(boost::asio::any_io_executor ex, process::Child& child);  // takes both pipes
  CliOutput(const CliOutput&) = delete;
  CliOutput& operator=(const CliOutput&) = delete;
  ~CliOutput();

  struct Texts {
    std::string out, err;  // invalid UTF-8 replaced
  };
  // Both texts once their readers ended; a reader still going after
  // timings().cli_reader_grace counts with what it read so far.
  boost::asio::awaitable<Texts> collect();

  struct Pipe;  // what one reader shares with the collector

 private:
  std::shared_ptr<Pipe> out_, err_;
};

// How a cancelled run is stopped. Without a grace the child gets SIGKILL at
// once; with one it gets SIGTERM, and SIGKILL only when it has not exited
// within the grace (on_overdue runs just before that).
struct StopPolicy {
  std::optional<std::chrono::milliseconds> term_grace;
  std::function<void()> on_overdue;
};

// How a cancellable run ended.
struct CancellableEnd {
  // The exit status of a run that ended by itself, or of a cancelled one that
  // still exited within the grace after SIGTERM; none when it was killed or had
  // already ended when the cancellation came.
  std::optional<ExitStatus> status;
  bool cancelled = false;  // the handle fired before the exit was collected
};

// Registers a cancellable run under id in cancellable_operations (after the
// spawn, so a cancel that comes earlier finds nothing), waits for the child's
// exit or the cancellation, stops the child by the policy and removes its own
// entry. A failure of the wait propagates (the entry is removed first).
boost::asio::awaitable<CancellableEnd> wait_cancellable(TessarynState& state, const std::string& id,
                                                        process::Child& child, const StopPolicy& stop);
// The same with SIGKILL at once: the exit status, or nullopt when the run was cancelled.
boost::asio::awaitable<std::optional<ExitStatus>> wait_cancellable(TessarynState& state, const std::string& id,
                                                                   process::Child& child);

}  // namespace tessaryn
