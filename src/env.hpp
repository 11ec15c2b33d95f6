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

// Installs a new child-environment snapshot: the current one with the login
// shell's variables over it and PATH completed. The process environment is
// not written.
void import_shell_environment();

// Copies the snapshot into the process environment, for the libraries and
// readers that take their settings from it. Start-up calls it once, before any
// other thread exists: writing the process environment while another thread
// reads it is undefined.
void publish_environment_at_start_up();

}  // namespace tessaryn
