/*
 * Builds kubectl command lines for shells, attach and debug sessions on pods and nodes, and opens
 * them in a terminal. Each command handler reads its arguments, has a builder assemble the words,
 * and passes the line to open_and_answer, which supplies a kubeconfig for the context and settles
 * the call. The builders keep values as separate words until shell_command_line joins and quotes
 * them, so no value should be spliced into a finished line. Handlers that take a pod name check it
 * first. Debug and node shell sessions take their image from the preferences, with a default for
 * an empty setting.
 */
#include "k8s/terminals.hpp"

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/shell_quote.hpp"
#include "command/args.hpp"
#include "k8s/child_kubeconfig.hpp"
#include "k8s/cli_names.hpp"
#include "k8s/helm_values_file.hpp"
#include "k8s/shell.hpp"
#include "k8s/terminals_kubeconfig.hpp"
#include "preferences.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kDefaultImage = "busybox:latest";

// The banner and shell fallback of a POSIX container. The values arrive as
// positional parameters, so nothing in them is read as shell text.
constexpr std::string_view kPosixScript =
    "clear; printf '\\033[1;4;32m%s\\033[0m \xF0\x9F\x91\x89 Connected to container \\033[1;4;36m%s\\033[0m on pod "
    "\\033[1;4;36m%s\\033[0m / \\033[1;4;36m%s\\033[0m\\n' \"$1\" \"$2\" \"$3\" \"$4\"; (bash || ash || sh)";

// A text inside a single-quoted PowerShell string.
std::string powershell_quoted(std::string_view s) {
  // PowerShell reads a doubled single quote as one literal quote: "it's" becomes "it''s".
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::vector<std::string> exec_prefix(const std::string& verb, const std::string& context, const std::string& ns,
                                     const std::string& pod, const std::string& container) {
  // Shared by exec and attach. The container is named with -c, and nothing after it is positional,
  // so exec can append "--" and its command.
  return {"kubectl", verb, pod, "--context", context, "-n", ns, "--stdin", "--tty", "-c", container};
}

// A pod name is the one positional word of these lines: one that kubectl would
// read as an option is refused before anything opens.
std::optional<std::string> refuse_pod_name(const std::string& pod) {
  // A DNS-1123 subdomain starts with a letter or digit, so a name such as "--help" is refused.
  if (is_dns1123_subdomain(pod)) return std::nullopt;
  return fmt::format("Invalid pod name '{}'", pod);
}

std::string image_or_default(std::string image) { return image.empty() ? std::string(kDefaultImage) : image; }

// Opens the terminal and answers the call with null or the error text.
void open_and_answer(const Invoke& inv, const std::string& command, const std::string& context,
                     const std::string& name) {
  // Settles the call exactly once, so a handler must not answer again after calling this.
  auto kubeconfig = child_kubeconfig(inv.app->state->config_locations, context);
  auto err = open_in_terminal(*inv.app, inv.window_label, command, kubeconfig, context, name);
  if (err) inv.resolver.reject_text(*err);
  else inv.resolver.resolve(nullptr);
}
}  // namespace

std::string pod_shell_command(const std::string& context, const std::string& ns, const std::string& pod,
                              const std::string& container, const std::string& node_os) {
  auto words = exec_prefix("exec", context, ns, pod, container);
  // Ends kubectl's own options; without it, the -c or -Command that follows could be taken as
  // kubectl's.
  words.emplace_back("--");
  // Any other value, an empty one included, gets the POSIX script.
  if (node_os == "windows") {
    // Two layers of quoting apply: powershell_quoted protects the values inside the PowerShell
    // string, and shell_command_line protects the whole word from the local shell. The closing
    // "powershell" leaves an interactive session open after the banner.
    words.insert(words.end(), {"powershell", "-Command",
                               fmt::format("Write-Host '{} \xE2\x86\x92 Connected to container {} on pod {} / {}'; powershell",
                                           powershell_quoted(context), powershell_quoted(container),
                                           powershell_quoted(ns), powershell_quoted(pod))});
  } else {
    // The second "sh" fills $0, so that context, container, namespace and pod land in $1 to $4,
    // the order in which the script prints them.
    words.insert(words.end(), {"sh", "-c", std::string(kPosixScript), "sh", context, container, ns, pod});
  }
  return shell_command_line(words);
}

std::string pod_attach_command(const std::string& context, const std::string& ns, const std::string& pod,
                               const std::string& container) {
  return shell_command_line(exec_prefix("attach", context, ns, pod, container));
}

std::string pod_debug_command(const std::string& context, const std::string& ns, const std::string& pod,
                              const std::string& container, const std::string& profile, const std::string& image) {
  std::vector<std::string> words{"kubectl", "debug",     pod,     "-n",        ns, "-it", "--image=" + image,
                                 "--context", context, "--profile", profile};
  // An empty container leaves out --target, and the debug container then isn't aimed at the
  // processes of a particular container.
  if (!container.empty()) words.insert(words.end(), {"--target", container});
  return shell_command_line(words);
}

std::string node_debug_command(const std::string& context, const std::string& node, const std::string& profile,
                               const std::string& image) {
  // The "node/" prefix makes kubectl debug a node instead of a pod, and also keeps the positional
  // word from starting with a dash. The debugging pod is created in kube-system.
  return shell_command_line({"kubectl", "debug", "node/" + node, "-it", "--image=" + image, "--context", context, "-n",
                             "kube-system", "--profile", profile});
}

std::string node_shell_pod_name(std::string_view node, std::string_view random5) {
  // Cutting the node name at 46 characters keeps the result within the 63 of a DNS label: 11 for
  // "node-shell-", 46, 1 for the dash and 5 random ones.
  std::string name = fmt::format("node-shell-{}-{}", node.substr(0, 46), random5);
  // Kubernetes names must be lower case, and the random part may hold capitals: node "worker-1"
  // with "aB3xY" gives "node-shell-worker-1-ab3xy".
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string node_shell_overrides(const std::string& image, const std::string& node) {
  // Enters the namespaces of process 1, which is the node's init only because the spec sets
  // hostPID; the privileged container is what permits nsenter to join them.
  json::array command;
  for (const char* w : {"nsenter", "--target", "1", "--mount", "--uts", "--ipc", "--net", "--pid", "bash", "-l"})
    command.emplace_back(w);
  json::object container{{"command", std::move(command)},
                         {"image", image},
                         {"name", "shell"},
                         {"securityContext", json::object{{"privileged", true}}},
                         {"stdin", true},
                         {"stdinOnce", true},
                         {"tty", true}};
  // nodeName places the pod on the node directly, without the scheduler, and a toleration with
  // "Exists" and no key matches every taint, so cordoned or tainted nodes can be reached too.
  json::object spec{{"containers", json::array{std::move(container)}},
                    {"enableServiceLinks", true},
                    {"hostIPC", true},
                    {"hostNetwork", true},
                    {"hostPID", true},
                    {"nodeName", node},
                    {"tolerations", json::array{json::object{{"operator", "Exists"}}}}};
  return write_sorted(json::value(json::object{{"spec", std::move(spec)}}));
}

std::string node_shell_command(const std::string& context, const std::string& image, const std::string& node,
                               const std::string& pod_name) {
  // kubectl run demands --image, yet the overrides replace its generated container list as a
  // whole, so the image has to appear in both. --restart=Never creates a pod that isn't started
  // again once the shell ends.
  return shell_command_line({"kubectl", "run", "--context", context, "-n", "kube-system", "--image=" + image,
                             "--restart=Never", "--pod-running-timeout=2m", "--overrides",
                             node_shell_overrides(image, node), "-i", pod_name});
}

// The preferences are read on each call, so a changed image applies to the next session.
std::string debug_image(AppHandle& app) { return image_or_default(read_preferences(app).terminal.linux.image); }

boost::asio::awaitable<void> cmd_start_pod_shell(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto pod = arg<std::string>(inv, "podName");
  auto container = arg<std::string>(inv, "containerName");
  auto node_os = arg<std::string>(inv, "nodeOs");
  // The check comes before the command is built; a refused name rejects the call and opens no
  // terminal.
  if (auto refused = refuse_pod_name(pod)) inv.resolver.reject_text(*refused);
  else open_and_answer(inv, pod_shell_command(context, ns, pod, container, node_os), context, pod);
  co_return;
}

boost::asio::awaitable<void> cmd_start_pod_attach(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto pod = arg<std::string>(inv, "podName");
  auto container = arg<std::string>(inv, "containerName");
  if (auto refused = refuse_pod_name(pod)) inv.resolver.reject_text(*refused);
  else open_and_answer(inv, pod_attach_command(context, ns, pod, container), context, pod);
  co_return;
}

boost::asio::awaitable<void> cmd_start_pod_debug(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto pod = arg<std::string>(inv, "podName");
  auto container = arg<std::string>(inv, "containerName");
  auto profile = arg<std::string>(inv, "profile");
  // The preferences are read only once the pod name has been accepted.
  if (auto refused = refuse_pod_name(pod)) inv.resolver.reject_text(*refused);
  else open_and_answer(inv, pod_debug_command(context, ns, pod, container, profile, debug_image(*inv.app)), context, pod);
  co_return;
}

boost::asio::awaitable<void> cmd_start_node_debug(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto node = arg<std::string>(inv, "nodeName");
  auto profile = arg<std::string>(inv, "profile");
  open_and_answer(inv, node_debug_command(context, node, profile, debug_image(*inv.app)), context, node);
  co_return;
}

boost::asio::awaitable<void> cmd_start_node_shell(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto node = arg<std::string>(inv, "nodeName");
  // A fresh random suffix lets several shells on one node run side by side without their pod names
  // clashing.
  auto pod_name = node_shell_pod_name(node, random_alphanumeric(5));
  open_and_answer(inv, node_shell_command(context, debug_image(*inv.app), node, pod_name), context, node);
  co_return;
}

boost::asio::awaitable<void> cmd_start_terminal(Invoke inv) {
  auto contexts = arg<std::vector<std::string>>(inv, "contexts");
  // Takes a list of contexts and runs no kubectl command of its own, so it bypasses
  // open_and_answer and settles the call itself.
  auto err = open_terminal_for_contexts(*inv.app, inv.window_label, contexts);
  if (err) inv.resolver.reject_text(*err);
  else inv.resolver.resolve(nullptr);
  co_return;
}

}  // namespace tessaryn
