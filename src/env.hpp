#pragma once
// The process environment at start-up: the open-files limit, the login shell's
// environment and the completion of PATH.
#include <sys/resource.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tessaryn {

// Access to RLIMIT_NOFILE, injectable for tests.
struct RlimitOps {
  std::function<bool(rlimit&)> get;
  std::function<bool(const rlimit&)> set;
};
RlimitOps system_rlimit_ops();

// Raises the soft open-files limit to 2048 (or the hard limit when lower) and
// logs the outcome under "tessaryn".
void raise_fd_limit(const RlimitOps& ops);

// PATH with the standard program directories appended when missing.
std::string complete_path(const std::string& path);

// The environment printed by the user's login shell, or an error text.
struct ShellEnvironment {
  std::map<std::string, std::string> vars;
  std::string error;  // non-empty on failure
};
ShellEnvironment read_login_shell_environment();

// Imports the login shell's environment into the process and completes PATH.
void import_shell_environment();

}  // namespace tessaryn
