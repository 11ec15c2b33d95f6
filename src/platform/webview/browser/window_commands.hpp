#pragma once
// The window and webview facility commands as the browser transport answers
// them: a window is a page in a browser tab, so sizes and the scale factor
// are what its page reported, positions are the origin, and a new window is
// announced for a browser to open.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn::webview::browser {

struct PageWindow {
  std::string label;
  std::string path;
  std::string title;
  double scale = 1;
  int width = 0, height = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual PageWindow* find_window(std::string_view label) = 0;
  virtual void set_window_title(PageWindow& window, std::string title) = 0;
  virtual void close_window(std::string_view label) = 0;
  // Opens a window; the error text, empty on success.
  virtual std::string open_window(const WindowSpec& spec) = 0;
};

// Answers "plugin:window|*" and "plugin:webview|*" (the target is args.label,
// else the caller); false when the command is of another facility.
bool run_window_command(WindowHost& host, std::string_view command, const json::object& args,
                        std::string_view caller, const Resolver& resolver);

// A path of the application for a new window: absolute, not "//" (another
// host), no backslash or control character.
bool is_application_path(std::string_view path);

}  // namespace tessaryn::webview::browser
