// The command table: every command whose body exists, with its road.
#include <array>

#include "command/dispatch.hpp"
#include "k8s/certificate.hpp"
#include "k8s/cmd.hpp"
#include "k8s/portforward.hpp"
#include "k8s/watch_list.hpp"
#include "state.hpp"

namespace tessaryn {

namespace {
constexpr CommandEntry sync(std::string_view name, SyncBody body) { return {name, Road::CallingThread, body, nullptr}; }
constexpr CommandEntry task(std::string_view name, TaskBody body) { return {name, Road::Task, nullptr, body}; }

const std::array kCommands{
    // subsystem 1
    task("reset_state", &cmd_reset_state),
    // subsystem 2
    task("parse_tls_cert", &cmd_parse_tls_cert),
    // subsystem 3
    task("abort_watcher", &cmd_abort_watcher),
    // subsystem 5
    sync("cancel_operation", &cmd_cancel_operation),
    // subsystem 6
    sync("abort_portforward", &cmd_abort_portforward),
    sync("list_all_portforward", &cmd_list_all_portforward),
};
}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tessaryn
