/*
 * Turns one script line into a call, a sleep or an empty entry, keeping nothing between lines.
 */
#include "script.hpp"

#include <cstdlib>

#include "base/text.hpp"

namespace tessaryn::invoke_tool {

std::optional<ScriptLine> parse_script_line(std::string_view raw, std::string& error) {
  ScriptLine out;
  std::string_view line = trim_ascii(raw);
  // Blank lines and comments return the default Empty kind, which is not an error.
  if (line.empty() || line[0] == '#') return out;
  if (line[0] == '&') {
    out.no_wait = true;
    line = trim_ascii(line.substr(1));
  }
  size_t sp = line.find_first_of(" \t");
  std::string_view head = line.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? std::string_view{} : trim_ascii(line.substr(sp));
  if (head == "sleep") {
    std::string num(rest);
    char* end = nullptr;
    double s = std::strtod(num.c_str(), &end);
    // The end pointer must reach the terminator, so "1.5" passes and "5s" fails; empty text needs
    // its own test because strtod stops at the terminator there too.
    if (num.empty() || *end != '\0' || s < 0) {
      error = "sleep needs a number of seconds";
      return std::nullopt;
    }
    out.kind = ScriptLine::Kind::Sleep;
    out.seconds = s;
    return out;
  }
  out.kind = ScriptLine::Kind::Call;
  out.command = std::string(head);
  if (!rest.empty()) out.json = std::string(rest);
  return out;
}

}  // namespace tessaryn::invoke_tool
