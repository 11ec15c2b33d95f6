// The command table: every command whose body exists, with its road. It is the
// one place that knows every subsystem's commands, so it sits beside the
// application's start rather than in the command layer the web view uses.
#include <array>

#include "command/dispatch.hpp"
#include "k8s/certificate.hpp"
#include "k8s/client.hpp"
#include "k8s/cmd.hpp"
#include "k8s/config_location.hpp"
#include "k8s/context.hpp"
#include "k8s/helm.hpp"
#include "k8s/log_stream/stream.hpp"
#include "k8s/metrics.hpp"
#include "k8s/metrics_controllers.hpp"
#include "k8s/portforward.hpp"
#include "k8s/portforward_start.hpp"
#include "k8s/resource_node.hpp"
#include "k8s/resources.hpp"
#include "k8s/signin/detect.hpp"
#include "k8s/signin/run.hpp"
#include "k8s/terminals.hpp"
#include "k8s/watch.hpp"
#include "k8s/watch_list.hpp"
#include "preferences.hpp"
#include "state/reset.hpp"
#include "terminal/commands.hpp"
#include "terminal_launcher/launcher.hpp"
#include "usage_reports.hpp"
#include "email.hpp"
#include "error_reports.hpp"
#include "survey.hpp"
#include "updater/updater.hpp"

namespace tessaryn {

namespace {
// Ties the CallingThread road to the one body pointer that goes with it and leaves the task
// pointer null. Entries are built through this helper or task(), so the road and the filled
// pointer cannot disagree; whoever runs an entry can pick the pointer by its road.
constexpr CommandEntry sync(std::string_view name, SyncBody body) { return {name, Road::CallingThread, body, nullptr}; }
// The counterpart for bodies that are coroutines: they take the Invoke by value and return an
// awaitable<void>, as cmd_send_email does. The sync pointer stays null. Moving a command from one
// road to the other therefore means changing its body's signature as well as the helper named in
// its line.
constexpr CommandEntry task(std::string_view name, TaskBody body) { return {name, Road::Task, nullptr, body}; }

// The element type and the length are deduced from the entries, so a new command needs one line
// here, its header above and no count to update. Entries are grouped by subsystem and not sorted:
// "get_preferences" is followed by "update_preferences" and then "get_preferences_file_info", so a
// binary search by name would not work on this array. Keep each name unique, since the array
// itself accepts a repeated one. The names are views of string literals, which live as long as the
// program.
const std::array kCommands{
    // subsystem 1
    sync("get_preferences", &cmd_get_preferences),
    sync("update_preferences", &cmd_update_preferences),
    sync("get_preferences_file_info", &cmd_get_preferences_file_info),
    task("reset_state", &cmd_reset_state),
    // subsystem 2
    task("list_all_locations", &cmd_list_all_locations),
    task("get_location", &cmd_get_location),
    task("save_locations", &cmd_save_locations),
    task("list_contexts", &cmd_list_contexts),
    task("get_sign_in", &cmd_get_sign_in),
    task("start_sign_in", &cmd_start_sign_in),
    task("start_sign_in_terminal", &cmd_start_sign_in_terminal),
    task("parse_tls_cert", &cmd_parse_tls_cert),
    task("track_connected_clusters", &cmd_track_connected_clusters),
    task("track_installed_crds", &cmd_track_installed_crds),
    task("forget_clients", &cmd_forget_clients),
    task("fetch_kubernetes_version", &cmd_fetch_kubernetes_version),
    // subsystem 3
    task("start_watcher", &cmd_start_watcher),
    task("abort_watcher", &cmd_abort_watcher),
    task("list_resources", &cmd_list_resources),
    task("get_resource", &cmd_get_resource),
    task("list_crds", &cmd_list_crds),
    task("create_resource", &cmd_create_resource),
    task("patch_resource", &cmd_patch_resource),
    task("delete_resource", &cmd_delete_resource),
    task("scale_resource", &cmd_scale_resource),
    task("patch_pod_resize", &cmd_patch_pod_resize),
    task("drain_node", &cmd_drain_node),
    task("rollout_undo", &cmd_rollout_undo),
    task("argo_rollout_promote", &cmd_argo_rollout_promote),
    // subsystem 4
    task("start_log_stream", &log_stream::cmd_start_log_stream),
    // subsystem 5
    task("start_pod_shell", &cmd_start_pod_shell),
    task("start_pod_attach", &cmd_start_pod_attach),
    task("start_pod_debug", &cmd_start_pod_debug),
    task("start_node_debug", &cmd_start_node_debug),
    task("start_node_shell", &cmd_start_node_shell),
    task("start_terminal", &cmd_start_terminal),
    task("create_session", &terminal::cmd_create_session),
    task("pty_read", &terminal::cmd_pty_read),
    sync("pty_write", &terminal::cmd_pty_write),
    task("pty_resize", &terminal::cmd_pty_resize),
    task("close_session", &terminal::cmd_close_session),
    task("get_all_sessions", &terminal::cmd_get_all_sessions),
    task("is_terminal_installed", &cmd_is_terminal_installed),
    task("is_appimage", &cmd_is_appimage),
    sync("cancel_operation", &cmd_cancel_operation),
    // subsystem 6
    task("start_portforward", &cmd_start_portforward),
    task("is_port_available", &cmd_is_port_available),
    sync("abort_portforward", &cmd_abort_portforward),
    sync("list_all_portforward", &cmd_list_all_portforward),
    // subsystem 7
    task("fetch_pod_metrics", &cmd_fetch_pod_metrics),
    task("fetch_node_metrics", &cmd_fetch_node_metrics),
    task("fetch_controller_metrics", &cmd_fetch_controller_metrics),
    // subsystem 8
    task("upgrade_helm_release", &cmd_upgrade_helm_release),
    task("rollback_helm_release", &cmd_rollback_helm_release),
    task("uninstall_helm_release", &cmd_uninstall_helm_release),
    task("list_chart_versions", &cmd_list_chart_versions),
    // subsystem 9
    task("track_error", &cmd_track_error),
    task("check_survey_init", &cmd_check_survey_init),
    task("submit_survey_response", &cmd_submit_survey_response),
    task("send_email", &cmd_send_email),
    task("check_for_updates", &updater::cmd_check_for_updates),
    task("start_update", &updater::cmd_start_update),
};
}  // namespace

// Hands out a view, not a copy. The array has static storage, so the span stays valid until the
// program ends, and its elements are const, so callers on several threads can read it without a
// lock.
std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tessaryn
