/*
 * Takes an invoke from the shell to its command body and makes sure that a body's exception
 * becomes an answer. handle_invoke calls a handler, which may first write the debug record and
 * then looks up the name and runs the body on the calling thread or as a runtime task. Both roads
 * send exceptions through reject_failure. A handler's true means the invoke is dealt with and may
 * have been moved from; false leaves it intact.
 */
#include "command/dispatch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "base/panic.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "base/redact.hpp"

namespace tessaryn {

namespace {
constexpr size_t kTraceLimit = 4000;

// Answers the call with what a failed body left behind.
void reject_failure(const Invoke& inv, std::exception_ptr e) {
  // ArgError and CommandFailure derive from std::runtime_error, so their handlers must stand
  // before the one for std::exception. ArgError is answered as plain text, the others as an error
  // record. If the body had already answered, the resolver drops this rejection.
  try {
    std::rethrow_exception(e);
  } catch (const ArgError& err) {
    inv.resolver.reject_text(err.what());
  } catch (const CommandFailure& err) {
    inv.resolver.reject(command_error_to_json(err.error));
  } catch (const Panic& err) {
    // Already reported by the crash hook.
    inv.resolver.reject(command_error_to_json({0, err.what(), true}));
  } catch (const std::exception& err) {
    logging::error("tessaryn", "command {} failed: {}", inv.command, err.what());
    inv.resolver.reject(command_error_to_json({0, err.what(), true}));
  } catch (...) {
    logging::error("tessaryn", "command {} failed", inv.command);
    inv.resolver.reject(command_error_to_json({0, "unknown failure", true}));
  }
}

// The parameters are taken by value because the coroutine outlives its caller. boundary is copied
// before inv is moved into the body and shares its resolver state, so an answer given by the body
// still counts here.
boost::asio::awaitable<void> run_task(Invoke inv, TaskBody body) {
  RuntimePlacement placed(co_await boost::asio::this_coro::executor);
  // The body owns the invoke; keep what the boundary needs to answer a failure.
  Invoke boundary{inv.command, {}, inv.window_label, inv.resolver, nullptr, {}};
  std::exception_ptr failure;
  try {
    co_await body(std::move(inv));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reject_failure(boundary, failure);
}

// Argument values of commands that carry secret material.
bool secret_argument(std::string_view command, std::string_view key) {
  return (command == "create_resource" && key == "content") || (command == "patch_resource" && key == "body") ||
         (command == "upgrade_helm_release" && key == "values") || (command == "send_email" && key == "body") ||
         (command == "update_preferences" && key == "content");
}
}  // namespace

const CommandEntry* find_command(std::string_view name) {
  for (const auto& e : command_table())
    if (e.name.size() == name.size() && e.name == name) return &e;
  return nullptr;
}

void spawn_command_task(Invoke&& inv, TaskBody body) {
  // Each command is placed on one runtime thread and runs there from its
  // first step to its answer; what it spawns joins its strand.
  boost::asio::co_spawn(boost::asio::make_strand(runtime_executor()), run_task(std::move(inv), body),
                        boost::asio::detached);
}

// On the task road inv is moved from, so a caller may read it again only after false. A body that
// throws on the calling thread still gives true, since its rejection is the answer.
bool dispatch_command(Invoke& inv) {
  const CommandEntry* e = find_command(inv.command);
  if (!e) return false;
  if (e->road == Road::Task) {
    spawn_command_task(std::move(inv), e->task);
    return true;
  }
  try {
    e->sync(inv);
  } catch (...) {
    reject_failure(inv, std::current_exception());
  }
  return true;
}

std::string render_trace_payload(const Invoke& inv) {
  std::string text;
  if (const auto* raw = std::get_if<RawPayload>(&inv.payload)) return fmt::format("<raw {} bytes>", raw->size());
  const auto& v = std::get<json::value>(inv.payload);
  if (v.is_object()) {
    bool secret = false;
    // A first pass looks for a hidden argument, so that the payload is copied only when something
    // must be replaced. The command itself still gets the original values.
    for (const auto& kv : v.get_object()) secret = secret || secret_argument(inv.command, kv.key());
    if (secret) {
      json::value copy = v;
      for (auto& kv : copy.get_object())
        if (secret_argument(inv.command, kv.key())) kv.value() = "<redacted>";
      text = write_sorted(copy);
    }
  }
  if (text.empty()) text = write_sorted(v);
  // Masking comes before the cut, so a secret lying across the limit is still seen whole. For 4100
  // ASCII bytes, 4000 are kept and the marker says 100.
  text = redact_secrets(text);
  if (text.size() > kTraceLimit) {
    auto kept = utf8_prefix(text, kTraceLimit);
    return fmt::format("{}... <truncated {} chars>", kept, text.size() - kept.size());
  }
  return text;
}

bool trace_ipc_command(Invoke& inv) {
  // The record is written before dispatch, which may move the payload away. Commands starting with
  // "pty_" are left out, and the level is tested before the payload is rendered.
  if (!inv.command.starts_with("pty_") && logging::enabled(logging::Level::Debug))
    logging::debug("tessaryn", "IPC command '{}' with payload: {}", inv.command, render_trace_payload(inv));
  return dispatch_command(inv);
}

CommandHandler command_handler_for(logging::Level level) {
  return level == logging::Level::Trace ? &dispatch_command : &trace_ipc_command;
}

bool dispatch_at_current_level(Invoke& inv) {
  // Every level but trace is passed as debug, which is enough: trace_ipc_command tests the real
  // level itself and writes nothing when debug is off.
  return command_handler_for(logging::enabled(logging::Level::Trace) ? logging::Level::Trace : logging::Level::Debug)(inv);
}

void handle_invoke(CommandHandler handler, Invoke inv) {
  if (!handler(inv)) inv.resolver.reject_text(fmt::format("Command {} not found", inv.command));
}

}  // namespace tessaryn
