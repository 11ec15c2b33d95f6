#pragma once
// Program start-up.
#include <functional>

#include "app_context.hpp"

namespace tessaryn {

// Runs fn on a new thread with an 8 MiB stack and waits for it.
AppContext build_on_large_stack(const std::function<AppContext()>& fn);

// Sets up logging for the process: console (stdout, or stderr for headless
// tools) and the rotating log file in the user's log directory.
void init_process_logging(const AppContext& ctx, bool console_is_stderr);

int app_main(int argc, char** argv);

}  // namespace tessaryn
