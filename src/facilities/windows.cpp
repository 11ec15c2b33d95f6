/*
 * Carries out window commands given as a name and JSON arguments, and turns what the application
 * handle reports back into JSON. run_window_command is the way in: creating and listing windows
 * come first because they need no target, then the label is settled and setters, plain actions,
 * monitor queries and property reads are tried in that order. Calls on the handle report failure
 * as text, which becomes an exception here. Nothing is remembered between calls, so each answer
 * reflects the state read for that one command.
 */
#include "facilities/windows.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "window.hpp"
#include "window_path.hpp"

namespace tessaryn::facilities {

namespace {

// An empty string means success; any other text becomes the message of the thrown refusal.
void check(const std::string& error) {
  if (!error.empty()) throw std::runtime_error(error);
}

// The window a command acts on: the one it names, else the calling one.
std::string target_label(const json::object& args, const Invoke& inv) {
  const json::value* v = args.if_contains("label");
  if (!v || v->is_null()) return inv.window_label;
  // A label of another type is refused instead of falling back to the caller, so a malformed call
  // does not act on the calling window by mistake.
  if (!v->is_string()) throw std::runtime_error("the window label must be text");
  return std::string(v->get_string());
}

json::value point(PixelPoint p) { return json::object{{"x", p.x}, {"y", p.y}}; }
json::value size(PixelSize s) { return json::object{{"width", s.width}, {"height", s.height}}; }

// The index may be unset or past the end of the list; both give JSON null, so callers can pass the
// current or primary index unchecked.
json::value monitor(const ScreenInfo& screen, std::optional<std::size_t> index) {
  if (!index || *index >= screen.monitors.size()) return nullptr;
  const MonitorInfo& m = screen.monitors[*index];
  json::object out;
  out["name"] = m.name ? json::value(json::string(*m.name)) : json::value(nullptr);
  out["size"] = size(m.size);
  out["position"] = point(m.position);
  out["scaleFactor"] = m.scale_factor;
  out["workArea"] = json::object{{"position", point(m.work_position)}, {"size", size(m.work_size)}};
  return out;
}

// Picks one field of an already filled WindowInfo by command name. Whether the name is known never
// depends on the contents of w, and run_window_command relies on that to test a name with a blank
// record.
json::value read(std::string_view name, const WindowInfo& w) {
  if (name == "title") return json::string(w.title);
  if (name == "scale_factor") return w.scale_factor;
  if (name == "inner_position") return point(w.inner_position);
  if (name == "outer_position") return point(w.outer_position);
  if (name == "inner_size") return size(w.inner_size);
  if (name == "outer_size") return size(w.outer_size);
  if (name == "is_fullscreen") return w.fullscreen;
  if (name == "is_minimized") return w.minimized;
  if (name == "is_maximized") return w.maximized;
  if (name == "is_focused") return w.focused;
  if (name == "is_decorated") return w.decorated;
  // Being maximizable has no flag of its own here: it follows resizable, and is_minimizable below
  // is always true.
  if (name == "is_resizable" || name == "is_maximizable") return w.resizable;
  if (name == "is_minimizable") return true;
  if (name == "is_closable") return w.closable;
  if (name == "is_visible") return w.visible;
  if (name == "is_enabled") return w.enabled;
  if (name == "is_always_on_top") return w.always_on_top;
  if (name == "theme") return w.theme ? json::value(json::string(*w.theme)) : json::value(nullptr);
  throw std::invalid_argument("not built");
}

// Covers the commands that need nothing but a target window. An empty result is no error: the
// caller goes on to try the name as a query.
std::optional<WindowAction> action_of(std::string_view name) {
  if (name == "close") return WindowAction::Close;
  if (name == "maximize") return WindowAction::Maximize;
  if (name == "unmaximize") return WindowAction::Unmaximize;
  if (name == "internal_toggle_maximize") return WindowAction::ToggleMaximize;
  if (name == "minimize") return WindowAction::Minimize;
  if (name == "unminimize") return WindowAction::Unminimize;
  if (name == "start_dragging") return WindowAction::StartDragging;
  return std::nullopt;
}

// Accepts "main" or "main-" with at least one character after it: "main-logs_2" passes, while
// "main-" (5 characters) and "main-a.b" are refused.
bool label_is_ours(std::string_view label) {
  if (label == "main") return true;
  if (!label.starts_with("main-") || label.size() == 5) return false;
  // The cast matters for bytes above 0x7f: where char is signed they would reach isalnum as
  // negative values, which is undefined behaviour.
  for (char c : label.substr(5))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// A path of the application; anything that could name another origin is refused.
bool is_app_path(std::string_view path) { return path.starts_with('/') && !path_leaves_app(path); }

// Absent and null both give an empty result, so the caller can keep its default. Fractions are
// rounded to the nearest integer, halves away from zero: 799.5 becomes 800.
std::optional<int> pixels(const json::object& options, std::string_view key) {
  const json::value* v = options.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) throw std::runtime_error(fmt::format("the window option {} must be a number", key));
  double d = v->to_number<double>();
  // Must come before the conversion: the limit keeps the rounded value within int, and the finite
  // test is needed because NaN compares false with 1e6 and would slip through.
  if (!std::isfinite(d) || std::abs(d) > 1e6) throw std::runtime_error(fmt::format("the window option {} is out of range", key));
  return static_cast<int>(std::lround(d));
}

// Leaves out untouched when the option is absent or null, so the value already in the spec stands.
void flag(const json::object& options, std::string_view key, bool& out) {
  const json::value* v = options.if_contains(key);
  if (!v || v->is_null()) return;
  if (!v->is_bool()) throw std::runtime_error(fmt::format("the window option {} must be true or false", key));
  out = v->get_bool();
}

// Serves both the window and the web-view facility. The options are checked in full before the
// application is asked to build anything.
json::value create(const json::object& args, Invoke& inv) {
  const json::value* options = args.if_contains("options");
  if (!options || !options->is_object()) throw std::runtime_error("missing window options");
  check(inv.app->build_window(window_from_options(options->get_object())));
  return nullptr;
}

}  // namespace

// Label and address are checked first because window_spec derives the starting spec from them; the
// remaining options then overwrite only the fields they name.
WindowSpec window_from_options(const json::object& options) {
  const json::value* label = options.if_contains("label");
  if (!label || !label->is_string()) throw std::runtime_error("missing window label");
  std::string name(label->get_string());
  if (!label_is_ours(name)) throw std::runtime_error(fmt::format("the window label {} is not allowed", name));
  std::string path;
  // Without a url the path stays empty and skips the path check. An empty string given explicitly
  // is refused, since it does not start with "/".
  if (const json::value* url = options.if_contains("url"); url && !url->is_null()) {
    if (!url->is_string()) throw std::runtime_error("the window address must be text");
    path = std::string(url->get_string());
    if (!is_app_path(path))
      throw std::runtime_error(fmt::format("the window address {} is not a path of the application", path));
  }
  WindowSpec spec = window_spec(name, path);
  // A title that is not text is ignored, whereas the other options refuse a wrong type.
  if (const json::value* title = options.if_contains("title"); title && title->is_string())
    spec.title = std::string(title->get_string());
  if (auto v = pixels(options, "width")) spec.width = *v;
  if (auto v = pixels(options, "height")) spec.height = *v;
  if (auto v = pixels(options, "minWidth")) spec.min_width = *v;
  if (auto v = pixels(options, "minHeight")) spec.min_height = *v;
  // Tested after rounding and on the final values, so a width of 0.4, which rounds to 0, is
  // refused as well.
  if (spec.width <= 0 || spec.height <= 0) throw std::runtime_error("the window size must be positive");
  spec.x = pixels(options, "x");
  spec.y = pixels(options, "y");
  // A position counts only as a pair: x = 100 without y drops both.
  if (!spec.x || !spec.y) spec.x = spec.y = std::nullopt;
  flag(options, "resizable", spec.resizable);
  flag(options, "decorations", spec.decorated);
  flag(options, "visible", spec.visible);
  flag(options, "fullscreen", spec.fullscreen);
  return spec;
}

json::value run_window_command(std::string_view facility, std::string_view name, const json::object& args,
                               Invoke& inv) {
  AppHandle& app = *inv.app;
  if (facility == "webview") {
    if (name == "create_webview_window") return create(args, inv);
    throw std::invalid_argument("not built");
  }
  if (name == "create") return create(args, inv);
  if (name == "get_all_windows") {
    json::array out;
    for (auto& label : app.window_labels()) out.emplace_back(label);
    return out;
  }
  // From here on each command has a target or at least a checked label, so a label of the wrong
  // type is refused whichever command follows.
  std::string label = target_label(args, inv);
  if (name == "set_title") {
    const json::value* v = args.if_contains("value");
    if (!v || !v->is_string()) throw std::runtime_error("missing text argument value");
    check(app.set_window_title(label, v->get_string()));
    return nullptr;
  }
  if (name == "set_theme") {
    const json::value* v = args.if_contains("value");
    // A missing or null value means System; any other value than the two names below is refused.
    WindowTheme theme = WindowTheme::System;
    if (v && *v == "dark") theme = WindowTheme::Dark;
    else if (v && *v == "light") theme = WindowTheme::Light;
    else if (v && !v->is_null()) throw std::runtime_error("the theme must be \"dark\", \"light\" or null");
    check(app.set_window_theme(label, theme));
    return nullptr;
  }
  if (auto action = action_of(name)) {
    check(app.window_action(label, *action));
    return nullptr;
  }
  if (name == "current_monitor" || name == "primary_monitor" || name == "available_monitors") {
    ScreenInfo screen;
    // Only current_monitor depends on a window; the other two pass an empty label.
    check(app.read_screen(name == "current_monitor" ? std::string_view(label) : std::string_view(), screen));
    if (name == "current_monitor") return monitor(screen, screen.current);
    if (name == "primary_monitor") return monitor(screen, screen.primary);
    json::array all;
    for (std::size_t i = 0; i < screen.monitors.size(); ++i) all.push_back(monitor(screen, i));
    return all;
  }
  // Refuse what is not built before asking the window anything.
  static const WindowInfo probe;
  // The answer is dropped and only a possible throw matters. An unknown name thus ends as
  // std::invalid_argument even when the label matches no window.
  read(name, probe);
  WindowInfo info;
  check(app.read_window(label, info));
  return read(name, info);
}

}  // namespace tessaryn::facilities
