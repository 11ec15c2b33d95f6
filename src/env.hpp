#pragma once
// The process environment at start-up: the open-files limit, the login shell's
// environment and the completion of PATH.
#include <sys/resource.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/process/environment.hpp"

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

// The given environment with the login shell's variables over it and PATH
// completed.
process::Environment shell_environment_over(const process::Environment& current);

// Installs a new child-environment snapshot: the current one with the login
// shell's variables over it and PATH completed. The process environment is
// not written.
void import_shell_environment();

// The same, off the caller's thread: readers of the snapshot wait for it (see
// process::begin_environment_import); `landed` runs once it is installed.
bool begin_shell_environment_import(std::function<void()> landed);

}  // namespace tessaryn
