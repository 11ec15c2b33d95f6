#include "terminal/sessions.hpp"

#include <signal.h>

#include <boost/asio/steady_timer.hpp>

#include "base/runtime.hpp"
#include "base/timings.hpp"
#include "platform/pty/pty.hpp"
#include "platform/pty/session_members.hpp"
#include "terminal/session_io.hpp"

namespace tessaryn::terminal {

json::object session_summary_json(const TerminalSession& s) {
  json::object o;
  o["id"] = s.id;
  o["kind"] = session_kind_json(s.kind);
  o["name"] = s.name;
  o["shell"] = s.shell;
  o["created_at"] = s.created_at;
  return o;
}

void hang_up(TerminalSession& s) {
  std::optional<pid_t> foreground;
  if (s.io) foreground = s.io->foreground_group();
  // The shell's jobs, taken before it can end: those it does not hang up in
  // time (a slow trap, a busy machine) get the hang-up from us.
  auto jobs = std::make_shared<pty::SessionMembers>(
      s.shell_process ? pty::SessionMembers::of(*s.shell_process) : pty::SessionMembers());
  if (s.shell_process) s.shell_process->signal(SIGHUP);
  if (foreground) ::kill(-*foreground, SIGHUP);
  if (s.io) s.io->release();
  if (!s.shell_process) return;
  // A shell that ignores the hang-up is killed; one that has ended and been
  // collected is past reach of its pidfd, so the kill cannot hit another process.
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_executor(), timings().terminal_kill_grace);
  timer->async_wait([timer, shell = s.shell_process, jobs](boost::system::error_code) {
    jobs->signal(SIGHUP);
    jobs->signal(SIGCONT);  // a stopped job acts on it only when continued
    shell->signal(SIGKILL);
  });
}

}  // namespace tessaryn::terminal
