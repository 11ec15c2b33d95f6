/*
 * Runs kubectl drain for one node as a child process and turns its end into an answer or a
 * failure. The arguments are read and the node name is checked before anything is spawned. The
 * output reader is attached before the wait, and its text is collected once the wait is over, for
 * the log and the error message.
 */
#include "k8s/resource_node.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "base/logging.hpp"
#include "command/args.hpp"
#include "k8s/cli_names.hpp"
#include "k8s/cmd.hpp"
#include "platform/process/async_io.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kNodeTarget = "tessaryn::k8s::resource_node";

// --ignore-daemonsets is always passed, since kubectl drain otherwise refuses a node that runs
// DaemonSet pods.
std::vector<std::string> drain_args(const std::string& node, bool force, bool delete_empty_dir, bool disable_eviction) {
  std::vector<std::string> args{"drain", node, "--ignore-daemonsets"};
  if (force) args.emplace_back("--force");
  if (delete_empty_dir) args.emplace_back("--delete-emptydir-data");
  if (disable_eviction) args.emplace_back("--disable-eviction");
  return args;
}
}  // namespace

boost::asio::awaitable<void> cmd_drain_node(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto context = arg<std::string>(inv, "context");
  auto name = arg<std::string>(inv, "name");
  auto delete_empty_dir = arg<bool>(inv, "deleteEmptyDir");
  auto disable_eviction = arg<bool>(inv, "disableEviction");
  auto force = arg<bool>(inv, "force");
  // The name becomes a bare kubectl argument; a DNS-1123 name cannot begin with '-', so it is not
  // read as a flag.
  require_dns1123_subdomain("node name", name);
  auto& state = *inv.app->state;

  CliInvocation cli{"kubectl", "--context", context, drain_args(name, force, delete_empty_dir, disable_eviction)};
  co_await process::environment_settled();
  process::Child child = spawn_cli(state, cli);
  CliOutput output(co_await boost::asio::this_coro::executor, child);
  std::optional<ExitStatus> status;
  std::string wait_error;
  try {
    status = co_await wait_cancellable(state, id, child);
    if (!status) {
      inv.resolver.resolve(json::string("cancelled"));
      co_return;
    }
  } catch (const boost::system::system_error& e) {
    // co_await is not allowed in a handler, so the text is kept and thrown after the output has
    // been collected and logged.
    wait_error = fmt::format("{} (os error {})", e.code().message(), e.code().value());
  }
  auto [out, err] = co_await output.collect();
  logging::info(kNodeTarget, "kubectl drain of node '{}' exited with {}: {}\n{}", name,
                status ? "Ok(" + status->text() + ")" : "Err(" + wait_error + ")", out, err);
  if (!status) throw CommandFailure({0, fmt::format("kubectl drain error: {}", wait_error), false});
  if (status->success()) {
    inv.resolver.resolve(json::string("completed"));
  } else if (!err.empty()) {
    // kubectl's own error text is preferred; the exit code is reported only when it printed none.
    throw CommandFailure({0, std::move(err), false});
  } else {
    throw CommandFailure({0, fmt::format("kubectl drain exited with code {}", status->signaled ? 0 : status->code), false});
  }
}

}  // namespace tessaryn
