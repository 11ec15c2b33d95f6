#pragma once
// What the program's arguments ask for, read before anything starts: help and
// the version are answered without a display or a window; a wrong argument
// ends the program with the usage.
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

struct CommandLine {
  enum class Action { Run, Help, Version, Refused };
  Action action = Action::Run;
  std::string error;  // Refused: what is wrong, without the usage
};

// args holds the program's name first, as argv does.
CommandLine read_command_line(const std::vector<std::string>& args);

// The usage, for `program --help` and after a refused argument.
std::string usage_text(std::string_view program);

}  // namespace tessaryn
