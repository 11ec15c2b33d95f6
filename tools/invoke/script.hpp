#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::invoke_tool {

struct ScriptLine {
  enum class Kind { Call, Sleep, Empty } kind = Kind::Empty;
  bool no_wait = false;        // "&CMD ...": sent without waiting for the previous answer
  std::string command;
  std::string json = "{}";
  double seconds = 0;          // sleep
};

// Parses one line of a script; nullopt with error set when it is malformed.
std::optional<ScriptLine> parse_script_line(std::string_view line, std::string& error);

}  // namespace tessaryn::invoke_tool
