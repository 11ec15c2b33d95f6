#pragma once
// The shell without a display: the same application served to a browser on
// this machine. The UI comes from http://127.0.0.1:PORT/ with the same assets
// and content security policy as the desktop windows (plus the one WebSocket
// endpoint), and each page that connects is a window whose IPC (key check,
// permission table, dispatcher) travels over its WebSocket. Windows the
// application opens are announced on standard output for a browser to open.
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview/shell.hpp"

namespace tessaryn::webview::browser {

struct ServeSettings {
  std::uint16_t port = 0;  // 0: any free port
  // Test-only: the control endpoint that fills the file dialogs' answers and
  // opens windows with a chosen label (it still needs the invoke key).
  bool test_controls = false;
};

// Whether the arguments ask for the browser transport ("--serve").
bool wants_serve(int argc, char** argv);
// "--serve [--port N] [--test-controls]"; none with the error text on a bad value.
std::optional<ServeSettings> parse_serve_args(const std::vector<std::string>& args, std::string& error);

class BrowserShell : public AppHandle, public std::enable_shared_from_this<BrowserShell> {
 public:
  static std::shared_ptr<BrowserShell> create(ShellOptions options, ServeSettings settings);
  ~BrowserShell() override;

  // Binds the port and runs the setup hook on the shell's own loop; the
  // error text, empty on success. Then io() must be run by one thread.
  std::string start();
  boost::asio::io_context& io();
  // Serves until SIGINT or SIGTERM, which quit; the error of the run.
  std::string run();
  // Closes every page and ends io()'s run.
  void stop();
  std::uint16_t port() const;
  const std::string& invoke_key() const;
  // The address a browser opens first: "http://127.0.0.1:PORT/#key=...".
  std::string start_address() const;

  // AppHandle
  void emit_all(std::string_view event, json::value payload) override;
  void emit_to(std::string_view label, std::string_view event, json::value payload) override;
  ChannelPtr channel(std::string_view window_label, std::uint64_t id) override;
  void run_on_main(std::function<void()> fn) override;
  std::vector<std::string> window_labels() override;
  std::string build_window(const WindowSpec& spec) override;
  std::string read_window(std::string_view label, WindowInfo& out) override;
  std::string set_window_title(std::string_view label, std::string_view title) override;
  std::string set_window_theme(std::string_view label, WindowTheme theme) override;
  std::string window_action(std::string_view label, WindowAction action) override;
  void file_dialog(std::string_view label, const DialogRequest& request, DialogDone done) override;
  std::optional<std::string> clipboard_text() override;
  bool set_clipboard_text(std::string_view text) override;
  std::string webview_version() override { return "browser"; }
  std::string browser_origin() override;
  void message_dialog(const MessageRequest& request, MessageDone done) override;

  struct Impl;

 private:
  BrowserShell(ShellOptions options, ServeSettings settings);
  std::unique_ptr<Impl> impl_;
};

// The ShellRunner of "tessaryn --serve".
std::string run_browser_shell(ShellOptions options, int argc, char** argv);

}  // namespace tessaryn::webview::browser
