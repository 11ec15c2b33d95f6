/*
 * Opens a terminal session: a PTY, a shell running in it, and the objects that carry its output
 * and notice its end. Arguments are read before anything is opened, so a bad one costs nothing.
 * The session is stored under its id only once its I/O and shell watcher are running, and a
 * session already stored there is hung up. An optional start command is typed in later from a
 * timer, without delaying the answer.
 */
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include <chrono>

#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "platform/process/async_io.hpp"
#include "platform/process/environment.hpp"
#include "platform/pty/pty.hpp"
#include "terminal/commands.hpp"
#include "terminal/session_io.hpp"
#include "terminal/sessions.hpp"
#include "terminal/shell_command.hpp"

namespace tessaryn::terminal {

namespace {
[[noreturn]] void fail(std::string message) { throw CommandFailure({0, std::move(message), true}); }

std::uint64_t seconds_since_epoch() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number; it
  // becomes 0.
  return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

SessionKind read_kind(const Invoke& inv) {
  auto v = arg<std::optional<json::value>>(inv, "kind");
  // A missing kind is the default one; a malformed kind is reported as a failure of this argument.
  if (!v) return {};
  try {
    return parse_session_kind(*v);
  } catch (const std::invalid_argument& e) {
    args_detail::fail(inv, "kind", e.what());
  }
}

// Types the start command into the shell once it has had time to start.
void type_start_command(std::shared_ptr<SessionIo> io, std::string command) {
  // The handler holds the timer's own pointer, because destroying the timer would cancel the wait.
  // It also holds the I/O object, so that still exists when the delay ends.
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_executor(), timings().terminal_command_delay);
  timer->async_wait([timer, io = std::move(io), line = std::move(command) + "\n"](boost::system::error_code) mutable {
    io->write(std::move(line), [](FailurePtr f) {
      if (f) logging::error(kLogTarget, "Failed to write terminal command: {}", f->message);
    });
  });
}

void emit_session_closed(AppHandle& app, const std::string& id) {
  app.emit_all("terminal://session-closed", json::string(id));
}
}  // namespace

boost::asio::awaitable<void> cmd_create_session(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto name = arg<std::optional<std::string>>(inv, "name");
  auto cols = arg<std::optional<std::uint16_t>>(inv, "cols");
  auto rows = arg<std::optional<std::uint16_t>>(inv, "rows");
  auto command = arg<std::optional<std::string>>(inv, "command");
  auto kind = read_kind(inv);
  auto requested_shell = arg<std::optional<std::string>>(inv, "shell");
  auto extra_env = arg<std::optional<std::map<std::string, std::string>>>(inv, "env");
  auto& terminals = *inv.app->terminals;

  pty::Pty terminal;
  // The size is given as rows, then columns: with neither argument it is 24 by 80.
  if (auto f = pty::Pty::open({rows.value_or(24), cols.value_or(80)}, terminal)) fail("Failed to open PTY: " + f->message);
  // The snapshot must come after this wait, since both the choice of shell and the search for its
  // binary read it.
  co_await process::environment_settled();
  auto env = process::environment_snapshot();
  std::string shell = choose_shell(requested_shell, *env, account_login_shell());
  auto path = locate_shell(shell, *env);
  if (!path) fail(fmt::format("Could not find '{}' binary on your system PATH.", shell));
  std::shared_ptr<pty::Process> process;
  auto program = shell_program(shell, *path, *env, extra_env.value_or(std::map<std::string, std::string>{}));
  if (auto f = pty::spawn(terminal, program, process)) fail("Failed to spawn shell: " + f->message);

  auto session = std::make_shared<TerminalSession>();
  session->id = id;
  session->shell = shell;
  session->window_label = inv.window_label;
  session->kind = std::move(kind);
  session->created_at = seconds_since_epoch();
  session->shell_process = process;
  session->io = std::make_shared<SessionIo>(runtime_executor(), terminal.release_master(), id,
                                            inv.app->terminal_output_limit());
  if (name) {
    session->name = *name;
  } else if (auto locked = terminals.state.lock_unless_poisoned()) {
    // Only unnamed sessions advance the counter, and it is raised before use: from 2, the next is
    // "Terminal 3".
    session->name = fmt::format("Terminal {}", ++(*locked)->name_counter);
  } else {
    // The shell is already running here, so it must be hung up before the failure leaves the
    // function.
    hang_up(*session);
    fail(fmt::format("Failed to lock state: {}", kPoisonedText));
  }

  std::shared_ptr<AppHandle> app = inv.app;
  session->io->start([app, id] { emit_session_closed(*app, id); });
  // The end of output and the shell's exit are watched separately and send the same event, so one
  // id may be announced twice.
  watch_shell(runtime_executor(), process, id, [app, id] { emit_session_closed(*app, id); });
  // An empty start command types nothing: a lone newline would end the line the user is typing.
  if (command && !command->empty()) type_start_command(session->io, *command);

  json::object summary = session_summary_json(*session);
  std::shared_ptr<TerminalSession> replaced;
  if (auto locked = terminals.state.lock_unless_poisoned()) {
    // The exchange stores the new session and yields the old one in one step under the lock; for
    // an unused id it yields null.
    replaced = std::exchange((*locked)->sessions[id], session);
  } else {
    hang_up(*session);
    fail(fmt::format("Failed to lock state: {}", kPoisonedText));
  }
  // The session that had this id goes as a closed one does, shell and all.
  if (replaced) hang_up(*replaced);
  inv.resolver.resolve(std::move(summary));
  co_return;
}

}  // namespace tessaryn::terminal
