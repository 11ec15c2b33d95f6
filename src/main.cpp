#include "app.hpp"
#include "platform/webview/browser/browser_shell.hpp"
#include "platform/webview/embedded_ui.hpp"
#include "platform/webview/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  // "--serve" runs the application for a browser on this machine instead of in windows.
  tessaryn::webview::ShellRunner runner = tessaryn::webview::browser::wants_serve(argc, argv)
                                              ? &tessaryn::webview::browser::run_browser_shell
                                              : &tessaryn::webview::gtk::run_gtk_shell;
  tessaryn::DesktopPlatform platform{&tessaryn::generated::ui_assets(), runner};
  return tessaryn::app_main(argc, argv, platform);
}
