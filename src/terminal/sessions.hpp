#pragma once
// The in-application terminal sessions: the shared state object and one
// session as it is stored. The session's I/O lives in session_io.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "terminal/session_kind.hpp"

namespace tessaryn {

namespace pty {
class Process;
}

namespace terminal {
class SessionIo;
}

struct TerminalSession {
  std::string id;
  std::string name;
  std::string shell;  // the shell text as chosen, not the path found for it
  std::string window_label;
  terminal::SessionKind kind;
  std::uint64_t created_at = 0;  // seconds since the Unix epoch
  std::shared_ptr<terminal::SessionIo> io;
  std::shared_ptr<pty::Process> shell_process;
  // The start of a character whose rest had not arrived at the last pty_read.
  std::string held_tail;
};

struct TerminalSessionMap {
  std::map<std::string, std::shared_ptr<TerminalSession>> sessions;
  std::uint64_t name_counter = 0;
};

struct TerminalSessions {
  Guarded<TerminalSessionMap> state;
};

namespace terminal {

inline constexpr std::string_view kLogTarget = "tessaryn::terminal";
inline constexpr std::string_view kPoisonedText = "poisoned lock: another task failed inside";

// {"id","kind","name","shell","created_at"}, in this order.
json::object session_summary_json(const TerminalSession& s);

// Ends a session's shell without waiting for it: SIGHUP to the shell and to
// the terminal's foreground group, the terminal released; after the grace
// span SIGHUP to the shell's jobs still running and SIGKILL to the shell.
void hang_up(TerminalSession& s);

}  // namespace terminal
}  // namespace tessaryn
