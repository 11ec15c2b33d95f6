#pragma once
// The command-line grammar the helm stand-in accepts: helm 3's (or helm 4's)
// subcommands and flags as their help texts list them, parsed the way helm's
// flag library does (interspersed flags, "--flag=value", "--" ends flags).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaryn::fakes::helm {

struct ParsedArgs {
  std::string command;                       // "upgrade", "rollback", "uninstall", "search repo", "version"
  std::map<std::string, std::string> flags;  // long name -> value ("true" for a switch)
  std::vector<std::string> positionals;
};

// The parsed line, or helm's error text ("Error: unknown flag: --x").
std::optional<ParsedArgs> parse_helm_args(const std::vector<std::string>& argv, int major, std::string& error);

}  // namespace tessaryn::fakes::helm
