#pragma once
// The desktop shell on GTK 3 and WebKitGTK: windows by label, one web view
// each with its own content manager, the UI served under app://localhost, the
// script bridge, and a FIFO per window through which answers, channel messages
// and events reach its page on the main thread, in order.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webview/shell.hpp"

namespace tessaryn::webview::gtk {

class GtkShell : public AppHandle, public std::enable_shared_from_this<GtkShell> {
 public:
  static std::shared_ptr<GtkShell> create(ShellOptions options);
  ~GtkShell() override;

  // The whole application: registration, the setup hook, the event loop.
  std::string run(int argc, char** argv);

  // Driving the shell without its loop (window tests), on the main thread:
  // register and run the setup hook, then turn the loop until done() holds.
  std::string start();
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs the body of an async function in a window's page and returns what it
  // resolves with, as JSON text.
  std::optional<std::string> evaluate(std::string_view label, std::string_view script,
                                      std::chrono::milliseconds limit);
  // Waits until the window has drawn this many more frames.
  bool wait_for_frames(std::string_view label, int frames, std::chrono::milliseconds limit);
  // Asks to close a window as its close button does.
  void request_close(std::string_view label);
  bool is_visible(std::string_view label);
  // The window's page has finished loading.
  bool is_loaded(std::string_view label);
  // The X11 window id (0 elsewhere), for screenshots.
  unsigned long native_window_id(std::string_view label);
  // Opens the window's application menu as a click on its button does, and
  // one of its submenus as the pointer resting on it does; whether they show.
  bool open_application_menu(std::string_view label, std::optional<std::size_t> submenu = std::nullopt);
  // Performs a menu item as a click on it does.
  void activate_menu_item(std::string_view id, bool standard);

  // AppHandle
  void emit_all(std::string_view event, json::value payload) override;
  void emit_to(std::string_view label, std::string_view event, json::value payload) override;
  ChannelPtr channel(std::string_view window_label, std::uint64_t id) override;
  void run_on_main(std::function<void()> fn) override;
  std::vector<std::string> window_labels() override;
  std::string build_window(const WindowSpec& spec) override;
  std::optional<std::string> focused_window() override;
  bool is_fullscreen(std::string_view label) override;
  void leave_fullscreen(std::string_view label) override;
  void set_inner_size(std::string_view label, int width, int height) override;
  void center(std::string_view label) override;
  void hide_application() override;
  std::string webview_version() override;
  std::size_t terminal_output_limit() override;
  void file_dialog(std::string_view label, const DialogRequest& request, DialogDone done) override;
  void message_dialog(const MessageRequest& request, MessageDone done) override;
  std::optional<std::string> clipboard_text() override;
  bool set_clipboard_text(std::string_view text) override;
  std::string read_window(std::string_view label, WindowInfo& out) override;
  std::string window_action(std::string_view label, WindowAction action) override;
  std::string set_window_title(std::string_view label, std::string_view title) override;
  std::string set_window_theme(std::string_view label, WindowTheme theme) override;
  std::string read_screen(std::string_view label, ScreenInfo& out) override;

  struct Impl;

 private:
  explicit GtkShell(ShellOptions options);
  std::unique_ptr<Impl> impl_;
};

// The ShellRunner of the executable.
std::string run_gtk_shell(ShellOptions options, int argc, char** argv);

}  // namespace tessaryn::webview::gtk
