/*
 * Reduces the argument list to one decision for the caller, and supplies the usage text. The scan
 * goes forward once: help and a wrong argument end it at once, while a version request only marks
 * the result. Links and window flags are merely accepted here; nothing is opened or started.
 */
#include "command_line.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "deeplink.hpp"

namespace tessaryn {

CommandLine read_command_line(const std::vector<std::string>& args) {
  auto refused = [](std::string error) { return CommandLine{CommandLine::Action::Refused, std::move(error)}; };
  // Looked up before the scan so that --port may stand before or after --serve. The min keeps the
  // start inside the range when args is empty.
  bool serve = std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), "--serve") != args.end();
  CommandLine line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return {CommandLine::Action::Help, {}};
    // No return here, so later arguments still count: "--version --help" gives Help, and
    // "--version --bogus" gives Refused.
    if (a == "--version") line.action = CommandLine::Action::Version;
    // --test-controls belongs to the browser tests' runs.
    else if (a == "--serve" || a == "--new-window" || a == "--test-controls") continue;
    else if (a == "--port") {
      // The number is skipped without a look. When --port comes last, the skip only moves i past
      // the end and the loop stops.
      if (!serve) return refused("--port is an option of --serve");
      // The number itself is read where the server starts.
      ++i;
    } else if (is_deep_link(a)) continue;
    // A launcher may pass an empty field for a link it does not have.
    else if (a.empty()) continue;
    else if (a.starts_with('-')) return refused(fmt::format("unknown option {}", a));
    else return refused(fmt::format("{} is not a tessaryn:// link", a));
  }
  return line;
}

std::string usage_text(std::string_view program) {
  return fmt::format(
      "Usage: {0} [--new-window] [tessaryn://LINK]\n"
      "       {0} --serve [--port N]\n"
      "\n"
      "A desktop UI for managing Kubernetes clusters.\n"
      "\n"
      "  --new-window   open a window; with the application running, a window of that one\n"
      "  --serve        serve the application to a browser on this machine instead of\n"
      "                 opening windows: open the address it prints, with its #key=...\n"
      "  --port N       the port --serve listens on (any free port without it)\n"
      "  --help         show this text\n"
      "  --version      show the version\n"
      "\n"
      "A link opens the window it names, for instance the pods of a namespace (_ for all):\n"
      "  {0} tessaryn://new_window/explore/CONTEXT/NAMESPACE/v1/Pod\n",
      program);
}

}  // namespace tessaryn
