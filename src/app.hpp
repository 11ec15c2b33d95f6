#pragma once
// Program start-up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "command/dispatch.hpp"
#include "command/invoke.hpp"
#include "platform/webview/shell.hpp"

namespace tessaryn {

// Runs fn on a new thread with an 8 MiB stack and waits for it.
AppContext build_on_large_stack(const std::function<AppContext()>& fn);

// Sets up logging for the application: standard output and the rotating log
// file in the user's log directory.
void init_process_logging(const AppContext& ctx);

// The shared state with this installation's identity (device id, device name,
// user agent with the app's web-view version).
std::shared_ptr<TessarynState> make_identified_state(AppHandle& app);

// What the executable brings: its embedded UI and the desktop shell to run.
struct DesktopPlatform {
  const webview::AssetMap* assets = nullptr;
  webview::ShellRunner run;
};

// The setup hook: start-up records, the shared state, the first window.
// start_links: the deep links the program was started with.
std::string setup_app(const std::shared_ptr<AppHandle>& app, const AppContext& ctx,
                      const std::vector<std::string>& start_links = {});

// The facilities, hooks and command handler handed to the shell.
webview::ShellOptions shell_options(const AppContext& ctx, CommandHandler handler,
                                    std::vector<std::string> start_links = {});

int app_main(int argc, char** argv, const DesktopPlatform& platform);

}  // namespace tessaryn
