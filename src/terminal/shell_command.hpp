#pragma once
// The shell of a new terminal session: which one, whether it exists, and the
// program line and environment it starts with.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/environment.hpp"
#include "platform/pty/pty.hpp"

namespace tessaryn::terminal {

// The user's login shell from the password database; nullopt when the entry
// has none.
std::optional<std::string> account_login_shell();

// The requested shell without surrounding white space when anything is left,
// else SHELL when set and not empty, else the login shell when it names a
// program this user can run, else "/bin/sh".
std::string choose_shell(const std::optional<std::string>& requested, const process::Environment& env,
                         const std::optional<std::string>& login_shell);

// The file the shell text names: a path (anything with '/' or '\') must be a
// regular file; a bare name is looked up on PATH. nullopt when neither finds it.
std::optional<std::string> locate_shell(const std::string& shell, const process::Environment& env);

// The interactive arguments for a shell text: by the first of "zsh", "bash"
// and "fish" it contains.
std::vector<std::string> shell_arguments(const std::string& shell);

// The program for the shell found at path: argv[0] is the shell text, the
// environment is env with the terminal's own variables and then extra on top,
// and it starts in the home directory.
pty::Program shell_program(const std::string& shell, const std::string& path, process::Environment env,
                           const std::map<std::string, std::string>& extra);

}  // namespace tessaryn::terminal
