#include "app.hpp"
#include "platform/webview/embedded_ui.hpp"
#include "platform/webview/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  tessaryn::DesktopPlatform platform{&tessaryn::generated::ui_assets(), &tessaryn::webview::gtk::run_gtk_shell};
  return tessaryn::app_main(argc, argv, platform);
}
