#include <fmt/format.h>

#include <optional>

#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "terminal/commands.hpp"
#include "terminal/session_io.hpp"
#include "terminal/sessions.hpp"

namespace tessaryn::terminal {

namespace {
std::string lock_failure() { return fmt::format("Failed to lock state: {}", kPoisonedText); }

// Runs fn(session) under the sessions lock; else why there is none.
template <class Fn>
std::optional<std::string> visit_session(const Invoke& inv, const std::string& id, Fn&& fn) {
  auto locked = inv.app->terminals->state.lock_unless_poisoned();
  if (!locked) return lock_failure();
  auto it = (*locked)->sessions.find(id);
  if (it == (*locked)->sessions.end()) return fmt::format("Session not found: {}", id);
  fn(it->second);
  return std::nullopt;
}

// Runs fn(session) under the sessions lock, or answers why there is none.
template <class Fn>
void with_session(const Invoke& inv, const std::string& id, Fn&& fn) {
  auto why = visit_session(inv, id, [&](const std::shared_ptr<TerminalSession>& s) { fn(*s); });
  if (why) inv.resolver.reject_text(*why);
}

// The text of the output bytes: a character whose rest is still to come stays
// for the next read, unless nothing more will come.
std::string output_text(TerminalSession& s, std::string bytes, bool closed) {
  if (!s.held_tail.empty()) bytes.insert(0, std::exchange(s.held_tail, {}));
  if (!closed) {
    size_t tail = utf8_incomplete_tail(bytes);
    s.held_tail.assign(bytes, bytes.size() - tail, tail);
    bytes.resize(bytes.size() - tail);
  }
  return is_valid_utf8(bytes) ? std::move(bytes) : utf8_lossy(bytes);
}
}  // namespace

// A read that finds no output waits a little for some: the page sends a read
// with each write, and the echo comes in its answer. The read keeps the
// session it found for the whole call, so a close that comes meanwhile ends
// the wait and the read answers with what the session had.
boost::asio::awaitable<void> cmd_pty_read(Invoke inv) {
  auto id = arg<std::string>(inv, "sessionId");
  std::shared_ptr<TerminalSession> session;
  if (auto why = visit_session(inv, id, [&](const std::shared_ptr<TerminalSession>& s) { session = s; })) {
    inv.resolver.reject_text(*why);
    co_return;
  }
  co_await session->io->output_or_timeout(timings().terminal_read_wait);
  // Output comes faster than it is read: what this read takes is one full
  // queue, as the one before it did, not the few bytes that came since.
  if (session->io->drained_full())
    co_await session->io->output_or_timeout(timings().terminal_fill_wait, session->io->output_limit());
  // Under the lock, as every use of a session: two reads of one session
  // never share its held tail at once.
  auto locked = inv.app->terminals->state.lock_unless_poisoned();
  if (!locked) {
    inv.resolver.reject_text(lock_failure());
    co_return;
  }
  auto out = session->io->drain();
  if (out.bytes.empty() && session->held_tail.empty() && out.closed) {
    inv.resolver.reject_text("PTY session closed");
    co_return;
  }
  inv.resolver.resolve_string(output_text(*session, std::move(out.bytes), out.closed));
}

void cmd_pty_write(Invoke& inv) {
  auto id = arg<std::string>(inv, "sessionId");
  auto data = arg<std::string>(inv, "data");
  std::shared_ptr<SessionIo> io;
  with_session(inv, id, [&](TerminalSession& s) { io = s.io; });
  if (!io) return;
  // The lock is not held while the terminal takes the bytes: a program that
  // reads no input holds up only its own session's writes.
  io->write(std::move(data), [resolver = inv.resolver](FailurePtr f) {
    if (f) resolver.reject_text(fmt::format("Failed to write to PTY: {}", f->message));
    else resolver.resolve(nullptr);
  });
}

boost::asio::awaitable<void> cmd_pty_resize(Invoke inv) {
  auto id = arg<std::string>(inv, "sessionId");
  auto cols = arg<std::uint16_t>(inv, "cols");
  auto rows = arg<std::uint16_t>(inv, "rows");
  with_session(inv, id, [&](TerminalSession& s) {
    if (auto f = s.io->resize({rows, cols})) return inv.resolver.reject_text(fmt::format("Failed to resize PTY: {}", f->message));
    inv.resolver.resolve(nullptr);
  });
  co_return;
}

boost::asio::awaitable<void> cmd_close_session(Invoke inv) {
  auto id = arg<std::string>(inv, "sessionId");
  std::shared_ptr<TerminalSession> session;
  {
    auto locked = inv.app->terminals->state.lock_unless_poisoned();
    if (!locked) {
      inv.resolver.reject_text(lock_failure());
      co_return;
    }
    auto node = (*locked)->sessions.extract(id);
    if (node) session = std::move(node.mapped());
  }
  if (!session) {
    inv.resolver.reject_text(fmt::format("Terminal session not found: {}", id));
    co_return;
  }
  hang_up(*session);
  inv.resolver.resolve(nullptr);
}

boost::asio::awaitable<void> cmd_get_all_sessions(Invoke inv) {
  std::string label = inv.window_label;
  auto locked = inv.app->terminals->state.lock_unless_poisoned();
  if (!locked) {
    inv.resolver.reject_text(lock_failure());
    co_return;
  }
  json::array out;
  for (const auto& [id, s] : (*locked)->sessions)
    if (s->window_label == label) out.push_back(session_summary_json(*s));
  inv.resolver.resolve(std::move(out));
}

}  // namespace tessaryn::terminal
