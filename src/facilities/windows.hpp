#pragma once
// The window and web-view facilities: reading and changing the application's
// windows and opening new ones, through the shell's window operations. A
// command acts on the window its "label" argument names, else on the caller.
#include <string_view>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn::facilities {

// The answer of a window ("window") or web-view ("webview") command. Throws
// std::invalid_argument for a command not built here and std::runtime_error
// with the refusal's text.
json::value run_window_command(std::string_view facility, std::string_view name, const json::object& args,
                               Invoke& inv);

// The window that a create call's options describe: a label "main" or "main-"
// and letters, digits, "-" or "_"; an address that is a path of the application.
WindowSpec window_from_options(const json::object& options);

}  // namespace tessaryn::facilities
