#pragma once
// The runner for kubectl and helm, and the cancellation of long-running runs.
#include <optional>
#include <string>

#include "command/command_error.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

// Looks a program up on PATH. Empty and relative PATH entries are skipped: the
// application's working directory is no place to run programs from. The first
// entry that holds a regular file (following links) of that name wins.
std::optional<std::string> find_in_path(const std::string& name);

// find_in_path, or CommandError 9000 (kubectl), 9001 (helm), 404 (other):
// "Could not find '{}' binary on your system PATH."
std::string find_program(const std::string& name);  // throws CommandFailure

void cmd_cancel_operation(Invoke& inv);

}  // namespace tessaryn
