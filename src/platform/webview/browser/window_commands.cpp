/*
 * Answers the window and webview commands a page sends, working on the host's window records
 * instead of native windows. The command's prefix picks the branch: creating a window checks the
 * options and passes a spec to the host, while the rest look up a target window and read or change
 * its record. Helpers report failure by throwing, and one catch turns each exception into a
 * rejection.
 */
#include "platform/webview/browser/window_commands.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "platform/webview/permissions.hpp"

namespace tessaryn::webview::browser {

namespace {
std::string text_member(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Accepts numbers from 1 to 100000 and drops the fraction, so 800.9 gives 800. With 0.5, NaN or
// the string "800" the fallback is returned, which keeps the cast in int's range.
int int_member(const json::object& o, std::string_view key, int fallback) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_number()) return fallback;
  double d = v->to_number<double>();
  return d >= 1 && d <= 100'000 ? static_cast<int>(d) : fallback;
}

json::value create_webview_window(WindowHost& host, const json::object& args) {
  const json::value* options = args.if_contains("options");
  if (!options || !options->is_object()) throw std::runtime_error("create_webview_window needs options");
  const json::object& o = options->get_object();
  WindowSpec spec;
  spec.label = text_member(o, "label");
  // A missing or non-string label arrives here as "" and fails the pattern.
  if (!glob_match("main-*", spec.label))
    throw std::runtime_error(fmt::format("window label {} is not allowed", spec.label));
  if (host.find_window(spec.label)) throw std::runtime_error(fmt::format("a window labelled {} already exists", spec.label));
  // Only an absent url means "/"; one that is not a string becomes "" and is refused below.
  spec.path = o.contains("url") ? text_member(o, "url") : "/";
  if (!is_application_path(spec.path))
    throw std::runtime_error(fmt::format("{} is not a path of the application", spec.path));
  spec.title = text_member(o, "title");
  spec.width = int_member(o, "width", 0);
  spec.height = int_member(o, "height", 0);
  std::string error = host.open_window(spec);
  if (!error.empty()) throw std::runtime_error(error);
  return nullptr;
}
}  // namespace

bool is_application_path(std::string_view path) {
  if (!path.starts_with('/') || path.starts_with("//")) return false;
  // Browsers read a backslash as a slash, so "/\host" would act like "//host". The cast keeps
  // UTF-8 bytes above 0x7f from comparing as negative and being refused.
  for (char c : path)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

bool run_window_command(WindowHost& host, std::string_view command, const json::object& args,
                        std::string_view caller, const Resolver& resolver) {
  bool window = command.starts_with("plugin:window|");
  if (!window && !command.starts_with("plugin:webview|")) return false;
  std::string_view name = command.substr(command.find('|') + 1);
  try {
    if (!window) {
      if (name != "create_webview_window") throw std::runtime_error(fmt::format("{} is not supported", command));
      resolver.resolve(create_webview_window(host, args));
      return true;
    }
    // A label that is present but not a string becomes "", not the caller's label.
    std::string label = args.contains("label") ? text_member(args, "label") : std::string(caller);
    PageWindow* w = host.find_window(label);
    if (!w) throw std::runtime_error(fmt::format("window {} not found", label));
    if (name == "scale_factor") resolver.resolve(w->scale);
    else if (name == "outer_position" || name == "inner_position") resolver.resolve(json::object{{"x", 0}, {"y", 0}});
    else if (name == "outer_size" || name == "inner_size")
      resolver.resolve(json::object{{"width", w->width}, {"height", w->height}});
    else if (name == "title") resolver.resolve(json::string(w->title));
    else if (name == "set_title") {
      host.set_window_title(*w, text_member(args, "value"));
      resolver.resolve(nullptr);
    } else if (name == "close") {
      // Answer first: a page may close its own window, and the reply travels over that page's
      // socket.
      resolver.resolve(nullptr);
      host.close_window(label);
    } else {
      throw std::runtime_error(fmt::format("{} is not supported", command));
    }
  } catch (const std::exception& e) {
    resolver.reject_text(e.what());
  }
  // A rejected command counts as answered too.
  return true;
}

}  // namespace tessaryn::webview::browser
