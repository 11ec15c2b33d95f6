/*
 * Finds command-line programs, runs them against a Kubernetes context and stops them on request.
 * run_cli handles a whole run itself, with a time limit, and returns the output. spawn_cli instead
 * hands the running child to its caller; CliOutput gathers such a child's output in background
 * tasks, and wait_cancellable waits for its exit. The cancellable_operations map in the state
 * links that wait to cmd_cancel_operation, which cancels the token stored under the same id.
 */
#include "k8s/cmd.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>

#include "base/logging.hpp"
#include "base/task.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "k8s/child_kubeconfig.hpp"
#include "platform/process/async_io.hpp"
#include "platform/process/process.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

std::optional<std::string> find_in_path(const std::string& name) {
  auto path = process::environment_variable("PATH");
  if (!path) return std::nullopt;
  // stat follows links, so a symlink to a regular file is accepted, while a directory of that name
  // is passed over.
  return process::search_path(name, *path, [](const std::string& candidate) {
    struct stat st{};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

std::string find_program(const std::string& name) {
  if (auto p = find_in_path(name)) return *p;
  // kubectl and helm have codes of their own, so a caller can tell which tool is missing; other
  // programs get 404.
  std::uint16_t code = name == "kubectl" ? kCodeKubectlNotFound : name == "helm" ? kCodeHelmNotFound : 404;
  throw CommandFailure({code, fmt::format("Could not find '{}' binary on your system PATH.", name), false});
}

void cmd_cancel_operation(Invoke& inv) {
  auto id = arg<std::string>(inv, "id");
  {
    auto ops = inv.app->state->cancellable_operations.lock("could not lock cancellable_operations");
    // An id that is unknown or already finished is no error, and the command resolves all the
    // same. The entry is left for wait_cancellable to remove.
    if (auto it = ops->find(id); it != ops->end()) it->second.cancel();
  }
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn

namespace tessaryn {

namespace {
constexpr std::string_view kCmdTarget = "tessaryn::k8s::cmd";

// Builds the command line and, in shown, its text for the log. The context is passed explicitly
// after the caller's arguments, so the child does not depend on the current context set in the
// files.
process::SpawnOptions cli_options(TessarynState& state, const CliInvocation& cli, std::string& shown) {
  auto kubeconfig = child_kubeconfig(state.config_locations, cli.context);
  process::SpawnOptions o;
  o.argv.push_back(find_program(cli.program));
  for (const auto& a : cli.args) o.argv.push_back(a);
  o.argv.push_back(cli.context_option);
  o.argv.push_back(cli.context);
  o.env_set["KUBECONFIG"] = kubeconfig;
  shown = "KUBECONFIG=" + kube::debug_quoted(kubeconfig) + " ";
  for (size_t i = 0; i < o.argv.size(); ++i) shown += std::string(i ? " " : "") + kube::debug_quoted(o.argv[i]);
  return o;
}

// For a helm file that vanished before the start, the text begins "helm error: Os { code: 2, kind:
// NotFound", as ENOENT is 2.
CommandError start_error(const CliInvocation& cli, const Failure& f) {
  return {0, fmt::format("{} error: Os {{ code: {}, kind: {}, message: {} }}", cli.program, f.os_error,
                         f.os_error == ENOENT ? "NotFound" : f.os_error == EACCES ? "PermissionDenied" : "Other",
                         kube::debug_quoted(std::strerror(f.os_error))),
          false};
}
}  // namespace

process::Child spawn_cli(TessarynState& state, const CliInvocation& cli) {
  std::string shown;
  auto opts = cli_options(state, cli, shown);
  logging::info(kCmdTarget, "Spawning {} command: {}", cli.program, shown);
  process::Child child;
  if (auto f = process::spawn(opts, child)) throw CommandFailure(start_error(cli, *f));
  return child;
}

boost::asio::awaitable<std::string> run_cli(TessarynState& state, CliInvocation cli) {
  using namespace boost::asio::experimental::awaitable_operators;
  // Must come before cli_options, which reads PATH to find the program.
  co_await process::environment_settled();
  std::string shown;
  auto opts = cli_options(state, cli, shown);
  logging::info(kCmdTarget, "Executing {} command: {}", cli.program, shown);
  process::Child child;
  if (auto f = process::spawn(opts, child)) throw CommandFailure(start_error(cli, *f));
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer limit(ex, timings().cli_run_limit);
  // The readers and the exit wait run side by side, so a chatty child never
  // stalls on a full pipe; the limit cancels all three.
  auto run = co_await ((process::read_pipe_to_end(ex, child.take_stdout()) &&
                        process::read_pipe_to_end(ex, child.take_stderr()) && process::wait_exit(child)) ||
                       limit.async_wait(boost::asio::use_awaitable));
  // Index 1 means the timer won. The child is killed and then waited for, so that it does not stay
  // behind as a zombie.
  if (run.index() == 1) {
    child.kill(SIGKILL);
    co_await process::wait_exit(child);
    throw CommandFailure(
        {0, fmt::format("{} error: did not finish within {}; stopped", cli.program, seconds_text(timings().cli_run_limit)),
         false});
  }
  auto& [out, err, status] = std::get<0>(run);
  if (status.success()) co_return out;
  // A child ended by a signal has no exit code, so the message shows 0 for it.
  int code = status.signaled ? 0 : status.code;
  throw CommandFailure({0, fmt::format("{} error: {} (code {})", cli.program, err, code), false});
}

// Shared by CliOutput and its reader task, so the buffer lives as long as either needs it. The
// mutex guards bytes; done is cancelled when the reader ends.
struct CliOutput::Pipe {
  std::mutex mutex;
  std::string bytes;
  CancellationToken done;
  TaskHandle reader;
};

namespace {
boost::asio::awaitable<void> read_into(int fd, std::shared_ptr<CliOutput::Pipe> pipe) {
  // The destructor cancels the token however the coroutine ends, by end of file, exception or
  // abort, so collect does not wait on a reader that is gone.
  struct Done {
    CancellationToken token;
    ~Done() { token.cancel(); }
  } done{pipe->done};
  process::PipeReader reader(co_await boost::asio::this_coro::executor, fd);
  while (auto chunk = co_await reader.read_chunk(65536)) {
    // Locked only for the append and not across the co_await, so text_of can read what has arrived
    // while the reader waits for more.
    std::lock_guard lock(pipe->mutex);
    pipe->bytes += *chunk;
  }
}

std::string text_of(CliOutput::Pipe& pipe) {
  std::lock_guard lock(pipe.mutex);
  // Decoding the whole buffer at once keeps a character intact whose bytes came in two chunks.
  return utf8_lossy(pipe.bytes);
}
}  // namespace

CliOutput::CliOutput(boost::asio::any_io_executor ex, process::Child& child)
    : out_(std::make_shared<Pipe>()), err_(std::make_shared<Pipe>()) {
  out_->reader = spawn_task(ex, read_into(child.take_stdout(), out_));
  err_->reader = spawn_task(ex, read_into(child.take_stderr(), err_));
}

// A pipe reaches its end only when every holder of the write end has closed it, and a grandchild
// may keep it open. The readers are therefore aborted, not awaited.
CliOutput::~CliOutput() {
  out_->reader.abort();
  err_->reader.abort();
}

boost::asio::awaitable<CliOutput::Texts> CliOutput::collect() {
  using namespace boost::asio::experimental::awaitable_operators;
  // One timer serves both pipes, so the total wait is one grace, not two. If the grace were 2
  // seconds and stdout ended after 0.5, stderr would have 1.5 left. Whatever has arrived by then
  // is returned, even if a pipe is still open.
  boost::asio::steady_timer grace(co_await boost::asio::this_coro::executor, timings().cli_reader_grace);
  for (auto* pipe : {out_.get(), err_.get()})
    if (grace.expiry() > boost::asio::steady_timer::clock_type::now())
      co_await (pipe->done.wait() || grace.async_wait(boost::asio::use_awaitable));
  co_return Texts{text_of(*out_), text_of(*err_)};
}

namespace {
// Stops a child whose run was cancelled; its exit status when it still exited
// by itself within the grace after SIGTERM.
boost::asio::awaitable<std::optional<ExitStatus>> stop_child(process::Child& child, const StopPolicy& stop) {
  using namespace boost::asio::experimental::awaitable_operators;
  // An exit collected already: nothing is sent.
  if (child.try_wait()) co_return std::nullopt;
  // Without a grace the child gets SIGKILL straight away. With one, on_overdue is called only
  // after the grace has run out and before the kill.
  if (stop.term_grace) {
    child.kill(SIGTERM);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, *stop.term_grace);
    auto first = co_await (process::wait_exit(child) || timer.async_wait(boost::asio::use_awaitable));
    if (first.index() == 0) co_return std::get<0>(first);
    if (stop.on_overdue) stop.on_overdue();
  }
  child.kill(SIGKILL);
  co_await process::wait_exit(child);
  co_return std::nullopt;
}
}  // namespace

boost::asio::awaitable<CancellableEnd> wait_cancellable(TessarynState& state, const std::string& id,
                                                        process::Child& child, const StopPolicy& stop) {
  using namespace boost::asio::experimental::awaitable_operators;
  CancellationToken token;
  // Registering an id again replaces the earlier token, so a cancel by that id then reaches only
  // the newer wait.
  state.cancellable_operations.lock("could not lock cancellable_operations")->insert_or_assign(id, token);
  CancellableEnd end;
  std::exception_ptr failure;
  try {
    auto first = co_await (process::wait_exit(child) || token.wait());
    if (first.index() == 0) {
      end.status = std::get<0>(first);
    } else {
      end.cancelled = true;
      end.status = co_await stop_child(child, stop);
    }
  } catch (...) {
    // The exception is kept until the map entry has been removed, then thrown again.
    failure = std::current_exception();
  }
  {
    auto ops = state.cancellable_operations.lock("could not lock cancellable_operations");
    // Only this wait's own token is erased. If a second run took over the id, its entry must
    // survive the end of the first, or it could no longer be cancelled.
    if (auto it = ops->find(id); it != ops->end() && it->second.same_as(token)) ops->erase(it);
  }
  if (failure) std::rethrow_exception(failure);
  co_return end;
}

boost::asio::awaitable<std::optional<ExitStatus>> wait_cancellable(TessarynState& state, const std::string& id,
                                                                   process::Child& child) {
  auto end = co_await wait_cancellable(state, id, child, StopPolicy{});
  // A cancelled run gives nullopt even when the child still exited by itself during the stop.
  if (end.cancelled) co_return std::nullopt;
  co_return end.status;
}

}  // namespace tessaryn
