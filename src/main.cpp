/*
 * Decides what one run does: print help or the version, refuse the command line, or start the
 * application in a browser or GTK shell. Help and version exit with 0, a refusal with 2 and a
 * panic with 101; otherwise the result of app_main is the exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app.hpp"
#include "app_context.hpp"
#include "base/panic.hpp"
#include "command_line.hpp"
#include "platform/webview/browser/browser_shell.hpp"
#include "platform/webview/embedded_ui.hpp"
#include "platform/webview/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  namespace webview = tessaryn::webview;
  std::vector<std::string> args(argv, argv + argc);
  const tessaryn::AppContext about;
  // Error and usage go to stderr, which keeps stdout for requested output. The caller must return
  // the result, as the lambda itself does not end the program.
  auto refuse = [&](const std::string& error) {
    std::fprintf(stderr, "%s: %s\n\n%s", about.package_name.c_str(), error.c_str(),
                 tessaryn::usage_text(about.package_name).c_str());
    return 2;
  };
  tessaryn::CommandLine line = tessaryn::read_command_line(args);
  switch (line.action) {
    case tessaryn::CommandLine::Action::Help:
      std::fputs(tessaryn::usage_text(about.package_name).c_str(), stdout);
      return 0;
    case tessaryn::CommandLine::Action::Version:
      std::printf("%s %s\n", about.product_name.c_str(), about.version.c_str());
      return 0;
    case tessaryn::CommandLine::Action::Refused:
      return refuse(line.error);
    case tessaryn::CommandLine::Action::Run:
      break;
  }
  // "--serve" runs the application for a browser on this machine instead of in windows.
  bool serve = webview::browser::wants_serve(argc, argv);
  if (serve) {
    std::string error;
    if (!webview::browser::parse_serve_args(args, error)) return refuse(error);
  }
  // Both shells share one signature, so the startup below is the same for either.
  webview::ShellRunner runner = serve ? &webview::browser::run_browser_shell : &webview::gtk::run_gtk_shell;
  tessaryn::DesktopPlatform platform{&tessaryn::generated::ui_assets(), runner};
  try {
    return tessaryn::app_main(argc, argv, platform);
  } catch (const tessaryn::Panic&) {
    // Already reported through the crash hook when it was raised.
    return 101;
  }
}
