#pragma once
// Terminals on a cluster through kubectl: a shell in a pod container, attach
// to its main process, a debug container in a pod, a debug pod on a node, a
// privileged shell on a node, and a shell with chosen contexts. Each builds
// one command line for a POSIX shell and hands it, with the KUBECONFIG for
// the context, to open_in_terminal. Every value reaches kubectl as one
// argument, exactly as given: the lines quote each word for the shell.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "command/invoke.hpp"

namespace tessaryn {

// kubectl exec into the container, with a banner and then bash, ash or sh;
// PowerShell only when node_os is exactly "windows".
std::string pod_shell_command(const std::string& context, const std::string& ns, const std::string& pod,
                              const std::string& container, const std::string& node_os);
std::string pod_attach_command(const std::string& context, const std::string& ns, const std::string& pod,
                               const std::string& container);
// --target only for a non-empty container.
std::string pod_debug_command(const std::string& context, const std::string& ns, const std::string& pod,
                              const std::string& container, const std::string& profile, const std::string& image);
std::string node_debug_command(const std::string& context, const std::string& node, const std::string& profile,
                               const std::string& image);

// "node-shell-{first 46 characters of the node}-{5 random}", lower-case, at most 63 characters.
std::string node_shell_pod_name(std::string_view node, std::string_view random5);
// The pod override: a privileged container entering the host's namespaces, keys sorted.
std::string node_shell_overrides(const std::string& image, const std::string& node);
std::string node_shell_command(const std::string& context, const std::string& image, const std::string& node,
                               const std::string& pod_name);

// The image of debug containers and node shells, read from the preferences at each use.
std::string debug_image(AppHandle& app);

boost::asio::awaitable<void> cmd_start_pod_shell(Invoke inv);
boost::asio::awaitable<void> cmd_start_pod_attach(Invoke inv);
boost::asio::awaitable<void> cmd_start_pod_debug(Invoke inv);
boost::asio::awaitable<void> cmd_start_node_debug(Invoke inv);
boost::asio::awaitable<void> cmd_start_node_shell(Invoke inv);
boost::asio::awaitable<void> cmd_start_terminal(Invoke inv);

}  // namespace tessaryn
