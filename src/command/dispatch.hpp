#pragma once
// The command dispatcher: an exact match of the command name against the
// build-time table, then one of two roads: the body runs at once on the calling
// thread, or becomes one detached task of the shared runtime.
#include <boost/asio/awaitable.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/logging.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

enum class Road { CallingThread, Task };
using SyncBody = void (*)(Invoke&);
using TaskBody = boost::asio::awaitable<void> (*)(Invoke);

struct CommandEntry {
  std::string_view name;
  Road road;
  SyncBody sync = nullptr;
  TaskBody task = nullptr;
};

// The table of commands whose bodies exist. It names every subsystem's
// commands, so it is defined beside the application's start (command_table.cpp),
// not in this layer.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// True when the name is known (the body answered, or its task started); false
// for an unknown name, in which case the invoke is left unanswered for the shell.
bool dispatch_command(Invoke& inv);
// Writes the IPC record at debug, then dispatches.
bool trace_ipc_command(Invoke& inv);

using CommandHandler = bool (*)(Invoke&);
// dispatch_command at trace, trace_ipc_command at every other level.
CommandHandler command_handler_for(logging::Level level);
// The same choice made at each call from the level then in force, for a
// process whose level may still change (the application's comes with the
// login shell's environment).
bool dispatch_at_current_level(Invoke& inv);

// What the shell does with an invoke: hand it to the handler and answer an
// unknown name with "Command {} not found".
void handle_invoke(CommandHandler handler, Invoke inv);

void spawn_command_task(Invoke&& inv, TaskBody body);

// The payload as the IPC record shows it (secret values elided, cut after 4000 bytes).
std::string render_trace_payload(const Invoke& inv);

}  // namespace tessaryn
