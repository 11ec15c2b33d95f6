/*
 * Opens a command in an external terminal application by writing a small script and passing its
 * path to that application. A launch first looks the program up on PATH, then writes the script
 * with its shebang, self-removal and environment, and last spawns the terminal and detaches it.
 * The table of applications supplies names and programs to the lookup, the launch and the command
 * handlers. The script normally deletes itself once it runs; only when the spawn fails does the
 * launcher delete it.
 */
#include "terminal_launcher/launcher.hpp"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/shell_quote.hpp"
#include "command/args.hpp"
#include "k8s/cmd.hpp"
#include "platform/host/temp_files.hpp"
#include "platform/process/process.hpp"

namespace tessaryn {

namespace {
struct AppInfo {
  TerminalApp app;
  std::string_view name;
  std::string_view program;  // empty: not available on this platform
};
// The entries must stand in the order of the TerminalApp enumerators, because info() uses the enum
// value as an index: WezTerm has the value 5 and is the sixth entry. A new application needs its
// place in both, and the array size raised.
constexpr std::array<AppInfo, 13> kApps{{
    {TerminalApp::AppleTerminal, "AppleTerminal", ""},
    {TerminalApp::ITerm2, "ITerm2", ""},
    {TerminalApp::Warp, "Warp", ""},
    {TerminalApp::WindowsDefault, "WindowsDefault", ""},
    {TerminalApp::WSL, "WSL", ""},
    {TerminalApp::WezTerm, "WezTerm", "wezterm"},
    {TerminalApp::GNOMETerminal, "GNOMETerminal", "gnome-terminal"},
    {TerminalApp::Ptyxis, "Ptyxis", "ptyxis"},
    {TerminalApp::Konsole, "Konsole", "konsole"},
    {TerminalApp::Kitty, "Kitty", "kitty"},
    {TerminalApp::Ghostty, "Ghostty", "ghostty"},
    {TerminalApp::Tabby, "Tabby", "tabby"},
    {TerminalApp::Alacritty, "Alacritty", "alacritty"},
}};

const AppInfo& info(TerminalApp app) { return kApps[static_cast<size_t>(app)]; }

// Takes an errno value; ENOENT, for example, gives IOError(Os { code: 2, message: "No such file or
// directory" }).
LauncherError io_error(int err) {
  return {fmt::format("IOError(Os {{ code: {}, message: \"{}\" }})", err, std::strerror(err))};
}

// The arguments that make the application run the script.
std::vector<std::string> launch_args(TerminalApp app, const std::string& program, const std::string& script) {
  switch (app) {
    case TerminalApp::WezTerm: return {program, "start", "--", script};
    case TerminalApp::Tabby: return {program, "run", script};
    case TerminalApp::Kitty: return {program, script};
    case TerminalApp::GNOMETerminal:
    case TerminalApp::Ptyxis: return {program, "--", script};
    // Konsole, Ghostty and Alacritty come here. The applications without a program would too, but
    // the launch turns them away before it asks for arguments.
    default: return {program, "-e", script};
  }
}
}  // namespace

std::string_view terminal_app_name(TerminalApp app) { return info(app).name; }

std::optional<TerminalApp> terminal_app_from_name(std::string_view name) {
  for (const auto& a : kApps)
    if (a.name == name) return a.app;
  return std::nullopt;
}

Expected<bool, LauncherError> is_terminal_app_installed(TerminalApp app) {
  const auto& i = info(app);
  // An application of another platform is an error, while one that could be here but is not on
  // PATH is a plain false.
  if (i.program.empty()) return unexpected(LauncherError{"NotSupported"});
  return find_in_path(std::string(i.program)).has_value();
}

std::string env_assignments(const LauncherEnv& env) {
  std::string out;
  for (const auto& [k, v] : env) {
    if (!out.empty()) out += ' ';
    // Only the value is quoted. The key goes into the script as it is, so it must be a valid shell
    // variable name.
    out += k + "=" + shell_quote(v);
  }
  return out;
}

// With zsh present, "/usr/bin/zsh" gives "#!/usr/bin/env -S zsh -il". Other shells get no login
// arguments: "/usr/bin/fish" gives "#!/usr/bin/fish", and the bare name "fish" gives
// "#!/usr/bin/env fish", which leaves the search to PATH.
std::string shebang_for(std::string_view shell, bool have_zsh) {
  // The kernel hands everything after the interpreter to it as one argument,
  // so env needs -S to split "zsh -il"; without zsh, a login bash.
  if (shell.ends_with("zsh") || shell.ends_with("/nu") || shell.ends_with("nushell") || shell == "nu")
    return have_zsh ? "#!/usr/bin/env -S zsh -il" : "#!/bin/bash -l";
  if (shell.starts_with("/")) return fmt::format("#!{}", shell);
  return fmt::format("#!/usr/bin/env {}", shell);
}

// Worked out on the first call and kept for the life of the process, so a later change of the
// account's shell, SHELL or PATH has no effect. Concurrent first callers wait in call_once until
// the text is ready.
std::string login_shell_shebang() {
  static std::once_flag once;
  static std::string shebang;
  std::call_once(once, [] {
    bool have_zsh = find_in_path("zsh").has_value();
    passwd pw{}, *res = nullptr;
    char buf[4096];
    // The strings in pw point into buf, so pw_shell must be used before this lambda returns. An
    // entry with an empty shell falls through to SHELL.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && pw.pw_shell && *pw.pw_shell) {
      shebang = shebang_for(pw.pw_shell, have_zsh);
      return;
    }
    shebang = shebang_for(process::environment_variable("SHELL").value_or("zsh"), have_zsh);
  });
  return shebang;
}

std::string terminal_script_text(const std::string& command, const LauncherEnv& env, const std::string& own_dir) {
  std::string text = login_shell_shebang() + "\n\n";
  // Once the terminal has started the script, the shell holds it open: the
  // file and its private directory can go.
  if (!own_dir.empty()) {
    std::string quoted_dir = shell_quote(own_dir);
    // The file goes first, since rmdir removes only an empty directory.
    text += "rm -f -- " + shell_quote(own_dir + "/" + std::string(kScriptName)) + "; rmdir -- " + quoted_dir + "\n";
  }
  // The assignments stand on the command's own line, so with an empty command the shell that
  // replaces the script through exec inherits them. "$SHELL" is expanded when the script runs, not
  // here.
  return text + "cd \"$HOME\"\n" + env_assignments(env) + " " + (command.empty() ? "exec \"$SHELL\"" : command);
}

namespace {
void remove_script(const std::string& path) {
  host::remove_private_file({std::filesystem::path(path).parent_path().string(), path});
}
}  // namespace

Expected<std::string, LauncherError> write_terminal_script(const std::string& command, const LauncherEnv& env) {
  // The directory's name is known only once it has been created, so the text is built in a
  // callback that receives it and can name it in the removal line.
  auto script = host::write_private_file("tessaryn-terminal-", kScriptName, 0700, [&](const std::string& dir) {
    return terminal_script_text(command, env, dir);
  });
  if (!script) return unexpected(io_error(script.error().error));
  return std::move(script->path);
}

std::optional<std::string> launch_external_terminal(TerminalApp app, const std::string& command,
                                                    const std::string& kubeconfig) {
  auto installed = is_terminal_app_installed(app);
  // Not supported and not installed end in the same message for the user.
  if (!installed || !*installed)
    return fmt::format("Terminal '{}' was not found, choose a different one.", terminal_app_name(app));
  auto script = write_terminal_script(command, {{"KUBECONFIG", kubeconfig}});
  if (!script) return script.error().text;
  process::SpawnOptions o;
  o.argv = launch_args(app, *find_in_path(std::string(info(app).program)), *script);
  // Nobody stays to read the terminal's output, so no pipes are made for it; its own process group
  // keeps signals sent to this application's group away from it.
  o.pipe_stdout = false;
  o.pipe_stderr = false;
  o.new_process_group = true;
  process::Child child;
  if (auto f = process::spawn(o, child)) {
    remove_script(*script);  // no terminal will run it
    return io_error(f->os_error).text;
  }
  // The terminal lives on its own: let it go without waiting or killing it.
  child.detach();
  return std::nullopt;
}

boost::asio::awaitable<void> cmd_is_terminal_installed(Invoke inv) {
  auto name = arg<std::string>(inv, "terminal");
  auto app = terminal_app_from_name(name);
  // An unknown name is an argument error, whereas a known application of another platform rejects
  // with "NotSupported" below.
  if (!app)
    throw ArgError(fmt::format("invalid args `terminal` for command `is_terminal_installed`: unknown variant `{}`", name));
  auto installed = is_terminal_app_installed(*app);
  if (installed) inv.resolver.resolve(*installed);
  else inv.resolver.reject_text(installed.error().text);
  co_return;
}

boost::asio::awaitable<void> cmd_is_appimage(Invoke inv) {
  // The AppImage runtime sets APPIMAGE for the program it starts; its presence alone decides.
  inv.resolver.resolve(process::environment_variable("APPIMAGE").has_value());
  co_return;
}

}  // namespace tessaryn
