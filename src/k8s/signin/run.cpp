/*
 * Signs a context in by running its login tool as a child process, and answers with the contexts
 * that share the login. cmd_start_sign_in calls run_sign_in, which registers a cancellation token
 * and awaits sign_in; that finds the tool, spawns it and races its exit against the token and a
 * time limit. Meanwhile one reader per pipe redacts lines, sends them to the channel and keeps the
 * latest in a tail for error messages. After a success the cached clients of those contexts are
 * erased before the reconnect. Terminal-only methods go through cmd_start_sign_in_terminal
 * instead.
 */
#include "k8s/signin/run.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/task.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "k8s/client.hpp"
#include "k8s/child_kubeconfig.hpp"
#include "k8s/cmd.hpp"
#include "k8s/context.hpp"
#include "k8s/shell.hpp"
#include "k8s/signin/detect.hpp"
#include "base/redact.hpp"
#include "platform/process/async_io.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {
constexpr size_t kTailLines = 20;

CommandError failed(std::string message) { return {0, std::move(message), true}; }

// stat follows symbolic links, so a link to a regular file counts, while a directory or a missing
// path doesn't.
bool regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Prefers the program that lies beside the plugin over the one on PATH, so both come from one
// installation: for a plugin "/opt/x/bin/p" and the program "t", "/opt/x/bin/t" is tried first.
std::optional<std::string> locate_tool(const SignInMethod& m, const std::string& program) {
  std::optional<std::string> plugin =
      m.plugin_command.starts_with("/") ? std::optional<std::string>(m.plugin_command) : find_in_path(m.plugin_command);
  if (plugin) {
    auto parent = std::filesystem::path(*plugin).parent_path();
    if (!parent.empty()) {
      auto beside = (parent / program).string();
      if (regular_file(beside)) return beside;
    }
  }
  return find_in_path(program);
}

asio::awaitable<void> stream_sign_in_output(int fd, ChannelPtr channel, std::shared_ptr<OutputTail> tail) {
  process::PipeReader reader(co_await asio::this_coro::executor, fd);
  // Each pipe has its own in_key, so a key block open on one stream doesn't swallow lines of the
  // other.
  bool in_key = false;
  while (auto line = co_await reader.read_line(timings().tool_line_limit)) {
    std::string text = utf8_lossy(*line);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::string redacted = redact_line(in_key, text);
    // Lines inside a key block come back empty; like blank lines, they are neither sent nor
    // counted towards the tail.
    if (trim_ascii(redacted).empty()) continue;
    if (channel) send_sign_in_output(*channel, redacted);
    auto lines = tail->lines.lock("could not lock the output tail");
    // Dropping the oldest line before the push keeps the tail at 20 lines or fewer.
    if (lines->size() == kTailLines) lines->pop_front();
    lines->push_back(std::move(redacted));
  }
}

// SIGTERM goes to the whole group, so helpers started by the tool get it too; SIGKILL then ends
// the tool itself even if it ignores SIGTERM, which keeps the final wait short.
void terminate_sign_in(process::Child& child) {
  if (!child.running()) return;
  child.kill_group(SIGTERM);
  child.kill(SIGKILL);
  child.wait();
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? std::string(sep) : "") + v[i];
  return out;
}

// The run itself, once registered under its id.
asio::awaitable<Expected<SignInOutcome, CommandError>> sign_in(TessarynState& state, const CancellationToken& token,
                                                               const std::string& context, ChannelPtr channel,
                                                               const Reconnect& reconnect) {
  auto method = sign_in_method_for_context(state.config_locations, context);
  if (!method) co_return unexpected(failed(fmt::format("Tessaryn doesn't know how to sign in to '{}'.", context)));
  if (method->terminal_only()) co_return unexpected(failed(fmt::format("Sign in to '{}' from a terminal.", context)));
  std::string program = sign_in_program(*method);
  // Has to come before locate_tool, whose PATH lookup depends on the settled environment.
  co_await process::environment_settled();
  auto tool = locate_tool(*method, program);
  if (!tool) co_return unexpected(failed(fmt::format("Could not find '{}' on your system PATH.", program)));
  // The token may have been cancelled during the wait above; in that case no process is started.
  if (token.is_cancelled()) co_return SignInOutcome{true, {}};
  std::string command_line = sign_in_command_line(*method);
  logging::info(log_target::kSignin, "Signing in with '{}' ({})", command_line, *tool);

  process::SpawnOptions opts;
  opts.argv.push_back(*tool);
  for (auto& a : sign_in_args(*method)) opts.argv.push_back(a);
  // The tool gets the plugin's own variables, so that both work with the same settings; a repeated
  // name keeps its last value.
  for (const auto& [k, v] : method->plugin_env) opts.env_set[k] = v;
  // Python variables set for an AppImage would lead a tool written in Python to the wrong modules.
  if (process::environment_variable("APPIMAGE")) opts.env_remove = {"PYTHONPATH", "PYTHONHOME"};
  // terminate_sign_in signals a group, so the tool needs one of its own, apart from the
  // application's.
  opts.new_process_group = true;
  process::Child child;
  if (auto f = process::spawn(opts, child))
    co_return unexpected(failed(fmt::format("Failed to start '{}': {}", *tool, f->message)));

  auto ex = co_await asio::this_coro::executor;
  auto out_tail = std::make_shared<OutputTail>();
  auto err_tail = std::make_shared<OutputTail>();
  auto out_done = std::make_shared<CancellationToken>();
  auto err_done = std::make_shared<CancellationToken>();
  // A coroutine lambda without captures: its arguments are copied into the coroutine frame,
  // whereas captures would stay in the closure, which can be destroyed while a reader still runs.
  // The done token is cancelled after a read error too, so it serves as an end-of-output signal.
  auto reader = [](int fd, ChannelPtr ch, std::shared_ptr<OutputTail> tail,
                   std::shared_ptr<CancellationToken> done) -> asio::awaitable<void> {
    try {
      co_await stream_sign_in_output(fd, ch, tail);
    } catch (...) {
    }
    done->cancel();
  };
  // Both pipes are drained while the tool runs; a full pipe would block the tool and it would
  // never exit.
  TaskHandle out_reader = spawn_task(ex, reader(child.take_stdout(), channel, out_tail, out_done));
  TaskHandle err_reader = spawn_task(ex, reader(child.take_stderr(), channel, err_tail, err_done));
  auto abort_readers = [&] {
    out_reader.abort();
    err_reader.abort();
  };

  asio::steady_timer limit(ex, timings().sign_in_limit);
  // The first operation to finish cancels the other two, and its position gives the index: 0 for
  // the exit, 1 for the cancellation, 2 for the time limit.
  auto first = co_await (process::wait_exit(child) || token.wait() || limit.async_wait(asio::use_awaitable));
  if (first.index() == 1) {
    terminate_sign_in(child);
    abort_readers();
    co_return SignInOutcome{true, {}};
  }
  if (first.index() == 2) {
    terminate_sign_in(child);
    abort_readers();
    co_return unexpected(failed("Signing in took too long and was stopped."));
  }
  ExitStatus status = std::get<0>(first);
  if (!status.success()) {
    // The exit can be noticed before the readers have taken the last lines, which often hold the
    // reason for the failure, so they get a limited time to finish.
    asio::steady_timer grace(ex, timings().sign_in_reader_grace);
    co_await (out_done->wait() || grace.async_wait(asio::use_awaitable));
    // Both waits share one deadline: with a grace of 500 ms, a stdout that ends after 200 ms
    // leaves 300 ms for stderr.
    if (grace.expiry() > std::chrono::steady_clock::now())
      co_await (err_done->wait() || grace.async_wait(asio::use_awaitable));
    abort_readers();
    // Stderr is the first choice for the message; stdout stands in only when stderr gave no lines.
    auto tail = take_output_tail(*err_tail);
    if (tail.empty()) tail = take_output_tail(*out_tail);
    if (tail.empty()) co_return unexpected(failed(fmt::format("'{}' failed with {}", command_line, status.text())));
    co_return unexpected(failed(fmt::format("'{}' failed with {}:\n{}", command_line, status.text(), join(tail, "\n"))));
  }
  abort_readers();

  auto key = sign_in_key(*method);
  auto contexts = contexts_with_sign_in_key(state, key);
  // The configuration is read again after the run, so the context may be gone from it or have
  // another key by now; it is still refreshed and reported.
  if (std::find(contexts.begin(), contexts.end(), context) == contexts.end()) contexts.push_back(context);
  std::vector<std::string> quoted;
  for (const auto& c : contexts) quoted.push_back("\"" + c + "\"");
  logging::info(log_target::kSignin, "Signed in with '{}', reconnecting [{}]", command_line, join(quoted, ", "));
  {
    // Drops clients built before the login. The braces release the mutex before reconnect, which
    // would otherwise run with the cache locked.
    auto g = co_await state.client_cache.mutex.lock();
    for (const auto& c : contexts) state.client_cache.value.erase(c);
  }
  // Only the requested context is reconnected here. An error from it fails the whole run, although
  // the tool itself succeeded.
  if (reconnect)
    if (auto err = co_await reconnect(context)) co_return unexpected(*err);
  co_return SignInOutcome{false, contexts};
}
}  // namespace

json::value sign_in_outcome_to_json(const SignInOutcome& o) {
  json::object out;
  if (o.cancelled) {
    out["status"] = "cancelled";
    return out;
  }
  out["status"] = "completed";
  json::array names;
  for (const auto& c : o.contexts) names.emplace_back(c);
  out["contexts"] = std::move(names);
  return out;
}

std::vector<std::string> take_output_tail(OutputTail& tail) {
  // Copying and clearing happen under one lock, so no line pushed in between is lost; a second
  // call returns only newer lines.
  auto lines = tail.lines.lock("could not lock the output tail");
  std::vector<std::string> out(lines->begin(), lines->end());
  lines->clear();
  return out;
}

void send_sign_in_output(Channel& channel, const std::string& line) {
  json::object o;
  o["type"] = "output";
  o["line"] = line;
  channel.send(std::move(o));
}

std::vector<std::string> contexts_with_sign_in_key(TessarynState& state, const std::string& key) {
  // Specs are copied out under the lock, and detection runs on the copies after its release.
  std::vector<std::pair<std::string, ExecSpec>> kept;
  {
    auto locations = state.config_locations.lock("cannot lock config_locations");
    std::set<std::string> seen;
    for (const auto& loc : *locations) {
      const auto* docs = loc.documents();
      if (!docs) continue;
      for (const auto& doc : *docs) {
        for (const auto& ctx : doc.contexts) {
          // A name is marked as seen before its user is checked, so a first "dev" without an exec
          // section hides a later "dev" that has one.
          if (!seen.insert(ctx.name).second) continue;
          if (!ctx.context || !ctx.context->user) continue;
          const auto* user = kube::find_user(doc, *ctx.context->user);
          if (user && user->user && user->user->exec) kept.emplace_back(ctx.name, exec_spec(*user->user->exec));
        }
      }
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, exec] : kept)
    if (auto m = detect_sign_in_method(exec); m && sign_in_key(*m) == key) out.push_back(name);
  return out;
}

asio::awaitable<Expected<SignInOutcome, CommandError>> run_sign_in(TessarynState& state, const std::string& id,
                                                                   const std::string& context, ChannelPtr channel,
                                                                   const Reconnect& reconnect) {
  CancellationToken token;
  // The lock is a temporary that ends with this statement, so it isn't held while sign_in is
  // awaited. A run that reuses an id replaces the earlier entry.
  state.cancellable_operations.lock("could not lock cancellable_operations")->insert_or_assign(id, token);
  std::exception_ptr failure;
  std::optional<Expected<SignInOutcome, CommandError>> result;
  try {
    result = co_await sign_in(state, token, context, std::move(channel), reconnect);
  } catch (...) {
    // The exception is kept until the entry is erased, then rethrown below.
    failure = std::current_exception();
  }
  {
    auto ops = state.cancellable_operations.lock("could not lock cancellable_operations");
    // Erases the entry only if it still holds this run's token; a newer run under the same id
    // stays cancellable.
    if (auto it = ops->find(id); it != ops->end() && it->second.same_as(token)) ops->erase(it);
  }
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

asio::awaitable<void> cmd_start_sign_in(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto context = arg<std::string>(inv, "context");
  auto channel = arg<ChannelPtr>(inv, "onEvent");
  auto& state = *inv.app->state;
  // This object stays in the coroutine frame until run_sign_in has finished, so the captured
  // reference remains usable across the lambda's own suspension.
  Reconnect reconnect = [&state](const std::string& ctx) -> asio::awaitable<std::optional<CommandError>> {
    auto client = co_await get_client(state, ctx);
    if (!client) co_return client.error();
    co_return std::nullopt;
  };
  auto outcome = co_await run_sign_in(state, id, context, channel, reconnect);
  if (!outcome) {
    inv.resolver.reject(command_error_to_json(outcome.error()));
    co_return;
  }
  // A cancelled run resolves the call as well, but emits no event.
  if (!outcome->cancelled) {
    json::array names;
    for (const auto& c : outcome->contexts) names.emplace_back(c);
    inv.app->emit_all("tessaryn:signed-in", std::move(names));
  }
  inv.resolver.resolve(sign_in_outcome_to_json(*outcome));
}

asio::awaitable<void> cmd_start_sign_in_terminal(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto method = sign_in_method_for_context(inv.app->state->config_locations, context);
  // The counterpart of the check in sign_in: methods refused there are the ones accepted here. The
  // answer tells whether the terminal opened, not how the login ended.
  if (!method || !method->terminal_only()) {
    inv.resolver.reject_text(fmt::format("Tessaryn doesn't know how to sign in to '{}' from a terminal.", context));
    co_return;
  }
  auto kubeconfig = child_kubeconfig(inv.app->state->config_locations, context);
  auto err = open_in_terminal(*inv.app, inv.window_label, sign_in_terminal_command(context),
                              kubeconfig, context, std::string("Sign in"));
  if (err) inv.resolver.reject_text(*err);
  else inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
