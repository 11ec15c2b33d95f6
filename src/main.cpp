#include <cstdio>
#include <string>
#include <vector>

#include "app.hpp"
#include "platform/webview/browser/browser_shell.hpp"
#include "platform/webview/embedded_ui.hpp"
#include "platform/webview/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  namespace webview = tessaryn::webview;
  // "--serve" runs the application for a browser on this machine instead of in windows.
  bool serve = webview::browser::wants_serve(argc, argv);
  if (serve) {
    std::string error;
    if (!webview::browser::parse_serve_args(std::vector<std::string>(argv, argv + argc), error)) {
      std::fprintf(stderr, "tessaryn: %s\n", error.c_str());
      return 2;
    }
  }
  webview::ShellRunner runner = serve ? &webview::browser::run_browser_shell : &webview::gtk::run_gtk_shell;
  tessaryn::DesktopPlatform platform{&tessaryn::generated::ui_assets(), runner};
  return tessaryn::app_main(argc, argv, platform);
}
