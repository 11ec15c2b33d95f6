#pragma once
// What a command body sees of the shell: the invoke (name, payload, calling
// window, resolver) and the application handle (events, channels, managed
// state). The webview transports and tessaryn-invoke implement these.
#include <boost/asio/awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace tessaryn {

struct TessarynState;
struct MetricsCache;
struct NodeCountCache;
struct TerminalSessions;

using RawPayload = std::vector<std::uint8_t>;
using Payload = std::variant<json::value, RawPayload>;

// The receiving end of one call's answer.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(json::value value) = 0;
  virtual void reject(json::value error) = 0;
  // An answer already written as JSON text (a large list). A responder that
  // sends text passes it on as it is; this one reads it back into a value.
  virtual void resolve_text(std::string json_text);
  // An answer that is one string (valid UTF-8). A responder whose road
  // carries text as it is sends it so, unescaped; this one makes it a value.
  virtual void resolve_string(std::string text);
};

// Answers a call exactly once: later answers are dropped, and a call whose last
// resolver copy goes away unanswered is rejected with a text that says so.
class Resolver {
 public:
  Resolver() = default;
  Resolver(std::string command, std::shared_ptr<Responder> responder);

  void resolve(json::value value) const;
  // json_text must be one JSON text, as the writers of base/json.hpp make it.
  void resolve_text(std::string json_text) const;
  // text must be valid UTF-8.
  void resolve_string(std::string text) const;
  void reject(json::value error) const;
  void reject_text(std::string_view message) const { reject(json::string(message)); }
  bool answered() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A per-call channel that the page created; messages keep their order.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual std::uint64_t id() const = 0;
  // False once the page side is gone.
  virtual bool send(json::value message) = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

struct AppPaths {
  std::filesystem::path config_dir;  // preferences, window state, store
  std::filesystem::path log_dir;
};

// One window as the application asks the shell to build it.
struct WindowSpec {
  std::string label;
  std::string path;  // of the web application; empty: its start page
  std::string title;
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;  // minimum inner size
  std::optional<int> x, y;            // outer position, logical pixels; none: centred
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool fullscreen = false;
};

// Positions and sizes of the window facility, in physical pixels.
struct PixelPoint {
  int x = 0, y = 0;
};
struct PixelSize {
  int width = 0, height = 0;
};

// What the window facility reads of one window.
struct WindowInfo {
  std::string title;
  double scale_factor = 1;
  PixelPoint inner_position, outer_position;
  PixelSize inner_size, outer_size;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, visible = false, closable = true, enabled = true;
  bool always_on_top = false;
  std::optional<std::string> theme;  // "light" or "dark"
};

struct MonitorInfo {
  std::optional<std::string> name;
  PixelPoint position;
  PixelSize size;
  double scale_factor = 1;
  PixelPoint work_position;
  PixelSize work_size;
};

// The display's monitors, with the one a window is on and the primary one.
struct ScreenInfo {
  std::vector<MonitorInfo> monitors;
  std::optional<std::size_t> current, primary;  // indexes into monitors
};

enum class WindowAction { Close, Maximize, Unmaximize, ToggleMaximize, Minimize, Unminimize, StartDragging };

// The colours the page asks its window's own parts to take: the desktop's, or
// dark or light whatever the desktop says.
enum class WindowTheme { System, Dark, Light };

inline constexpr std::string_view kNoWindowOperations = "window operations are not supported here";

// A window event as the shell hands it to the application.
struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed };
  Kind kind;
  std::string label;
  bool prevent_close = false;  // set by the handler of CloseRequested
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual void emit_all(std::string_view event, json::value payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, json::value payload) = 0;
  // The channel with this id of a window's page (nullptr when the page is gone).
  virtual ChannelPtr channel(std::string_view window_label, std::uint64_t id) = 0;

  // Window operations of the desktop shell. All but run_on_main belong to the
  // main thread; run_on_main gets there from any thread (at once when already
  // on it). A handle without a desktop shell has no windows.
  virtual void run_on_main(std::function<void()> fn) { fn(); }
  virtual std::vector<std::string> window_labels() { return {}; }
  // Builds and shows a window; returns the shell's error text, empty on success.
  virtual std::string build_window(const WindowSpec& spec) { return "there is no desktop shell"; }
  virtual std::optional<std::string> focused_window() { return std::nullopt; }
  virtual bool is_fullscreen(std::string_view label) { return false; }
  virtual void leave_fullscreen(std::string_view label) {}
  virtual void set_inner_size(std::string_view label, int width, int height) {}
  virtual void center(std::string_view label) {}
  // Hides every window; the process and what its windows started go on.
  virtual void hide_application() {}
  // A file dialog over a window, on the main thread: done gets the chosen
  // paths, none when the user cancelled, or an error text.
  struct DialogRequest {
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::string title;
    std::string default_path;
  };
  using DialogDone = std::function<void(std::optional<std::vector<std::string>> paths, std::string error)>;
  virtual void file_dialog(std::string_view label, const DialogRequest& request, DialogDone done) {
    done(std::nullopt, "file dialogs are not supported here");
  }
  // The clipboard's text; none when it holds no text.
  virtual std::optional<std::string> clipboard_text() { return std::nullopt; }
  virtual bool set_clipboard_text(std::string_view text) { return false; }
  // The window facility, on the main thread. Each returns an error text, empty
  // on success ("window {} not found" for a label without a window).
  virtual std::string read_window(std::string_view label, WindowInfo& out) { return std::string(kNoWindowOperations); }
  virtual std::string window_action(std::string_view label, WindowAction action) {
    return std::string(kNoWindowOperations);
  }
  virtual std::string set_window_title(std::string_view label, std::string_view title) {
    return std::string(kNoWindowOperations);
  }
  virtual std::string set_window_theme(std::string_view label, WindowTheme theme) {
    return std::string(kNoWindowOperations);
  }
  // label may be empty: no current monitor then.
  virtual std::string read_screen(std::string_view label, ScreenInfo& out) { return std::string(kNoWindowOperations); }
  // The version of the web-view engine, "unknown" when there is none.
  virtual std::string webview_version() { return "unknown"; }
  // A message dialog with the buttons' labels (the confirming one first, the
  // cancelling one last); done gets the chosen label, none when it was closed
  // otherwise. Any thread may ask; done may run on any thread. Without a
  // display nobody answers: the cancelling button.
  struct MessageRequest {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
  };
  using MessageDone = std::function<void(std::optional<std::string> label)>;
  virtual void message_dialog(const MessageRequest& request, MessageDone done) {
    done(request.buttons.empty() ? std::nullopt : std::optional(request.buttons.back()));
  }
  // Ends this process and runs the executable anew with the arguments this
  // one was started with; returns only when that failed, with its text.
  virtual std::string restart(const std::filesystem::path& executable);

  // The origin a browser transport serves its pages from; empty for the
  // desktop shell, whose pages all come from app://localhost.
  virtual std::string browser_origin() { return {}; }
  // How much unread output a terminal session holds for its page: one read's
  // longest answer, as long as this shell's pages take in cheaply.
  virtual std::size_t terminal_output_limit();

  // The four shared state objects, registered by the setup hook.
  std::shared_ptr<TessarynState> state;
  std::shared_ptr<MetricsCache> metrics;
  std::shared_ptr<NodeCountCache> node_counts;
  std::shared_ptr<TerminalSessions> terminals;

  AppPaths paths;
  // The arguments the program was started with, after its name.
  std::vector<std::string> start_arguments;
  // Whether the environment may stand in for built-in settings (the
  // updater's feed, key and target): only in a run for tests, and in
  // tessaryn-invoke, where the environment's update target is the only one.
  enum class TestSettings { None, FromEnvironment, InvokeTool };
  TestSettings test_settings = TestSettings::None;
};

struct Invoke {
  std::string command;
  Payload payload;
  std::string window_label;
  Resolver resolver;
  std::shared_ptr<AppHandle> app;
  std::string scope;  // the permission scope the shell resolved, passed on untouched
};

}  // namespace tessaryn
