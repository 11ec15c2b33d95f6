#pragma once
// External terminal applications: which are installed, and starting one on a
// command line through a generated launcher script.
#include <boost/asio/awaitable.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

enum class TerminalApp {
  AppleTerminal, ITerm2, Warp, WindowsDefault, WSL, WezTerm, GNOMETerminal, Ptyxis, Konsole, Kitty, Ghostty, Tabby,
  Alacritty
};

std::string_view terminal_app_name(TerminalApp app);
std::optional<TerminalApp> terminal_app_from_name(std::string_view name);

// "NotSupported", or "IOError(...)" with the system error.
struct LauncherError {
  std::string text;
};

// Installed when its program is on PATH; the applications of other platforms are NotSupported.
Expected<bool, LauncherError> is_terminal_app_installed(TerminalApp app);

// Starts the application on the command (an empty command opens a shell) with KUBECONFIG set.
// Returns an error text on failure.
std::optional<std::string> launch_external_terminal(TerminalApp app, const std::string& command,
                                                    const std::string& kubeconfig);

using LauncherEnv = std::map<std::string, std::string>;
std::string env_assignments(const LauncherEnv& env);
// The script's first line for a login shell; zsh (also for nushell users)
// needs have_zsh, else the script runs under a login bash.
std::string shebang_for(std::string_view shell, bool have_zsh);
std::string login_shell_shebang();
inline constexpr std::string_view kScriptName = "run-in-terminal.sh";
// The launcher script text: shebang, empty line, the removal of the script and
// of own_dir (its directory, when given), cd $HOME, assignments and command.
std::string terminal_script_text(const std::string& command, const LauncherEnv& env, const std::string& own_dir = {});
// Writes the script into a fresh private directory (0700), mode 0700; returns
// its path. The script removes itself and the directory when it runs.
Expected<std::string, LauncherError> write_terminal_script(const std::string& command, const LauncherEnv& env);

boost::asio::awaitable<void> cmd_is_terminal_installed(Invoke inv);
boost::asio::awaitable<void> cmd_is_appimage(Invoke inv);

}  // namespace tessaryn
