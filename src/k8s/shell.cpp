/*
 * Sends a prepared command to the terminal chosen in the preferences, which are read again on each
 * call. An external application gets the command and the kubeconfig path directly, while the
 * in-app choice becomes an event to the calling window that carries the same two plus the
 * session's kind and name. Context and name therefore matter only for in-app sessions.
 */
#include "k8s/shell.hpp"

#include "preferences.hpp"
#include "terminal_launcher/launcher.hpp"

namespace tessaryn {

json::value session_kind_value(const std::optional<std::string>& context) {
  if (!context) return "Local";
  json::object cluster;
  cluster["context"] = *context;
  json::object kind;
  kind["Cluster"] = std::move(cluster);
  return kind;
}

std::optional<std::string> open_in_terminal(AppHandle& app, const std::string& window_label,
                                            const std::string& command, const std::string& kubeconfig,
                                            const std::optional<std::string>& context,
                                            const std::optional<std::string>& name) {
  auto program = read_preferences(app).terminal.program;
  switch (program.kind) {
    // The order of the list is the order of preference: the first installed application is
    // launched and its result is final, so a failed launch does not move on to the next. A check
    // that yields no answer counts as not installed.
    case TerminalProgram::Kind::Automatic: {
      for (auto candidate : {TerminalApp::Ghostty, TerminalApp::Kitty, TerminalApp::Warp, TerminalApp::Tabby,
                             TerminalApp::WezTerm, TerminalApp::Alacritty, TerminalApp::ITerm2,
                             TerminalApp::AppleTerminal, TerminalApp::WindowsDefault, TerminalApp::Ptyxis,
                             TerminalApp::GNOMETerminal, TerminalApp::Konsole}) {
        auto installed = is_terminal_app_installed(candidate);
        if (installed && *installed) return launch_external_terminal(candidate, command, kubeconfig);
      }
      return std::string("Could not find any supported terminal.");
    }
    case TerminalProgram::Kind::External: {
      auto app_kind = terminal_app_from_name(program.name);
      if (!app_kind) return std::string("Unknown Terminal");
      return launch_external_terminal(*app_kind, command, kubeconfig);
    }
    case TerminalProgram::Kind::InApp: {
      json::object payload;
      payload["command"] = command;
      payload["kind"] = session_kind_value(context);
      if (name) payload["name"] = *name;
      json::object env;
      env["KUBECONFIG"] = kubeconfig;
      payload["env"] = std::move(env);
      app.emit_to(window_label, "terminal://new-session", std::move(payload));
      // Success here means the event was emitted; nothing waits for the session to open.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace tessaryn
