/*
 * Decides whether a page's facility call may run, and which targets the two openers take.
 * check_facility_call joins three conditions: the application's own page, a window label that fits
 * a pattern, and a command found in the constant tables by is_granted. The glob matcher serves
 * both the window labels and the URL opener's scope, while shell open matches a regular expression
 * compiled once in its constructor. Whatever the tables or patterns do not name is refused.
 */
#include "platform/webview/permissions.hpp"

#include <fmt/format.h>

#include <re2/re2.h>

#include <array>

namespace tessaryn::webview {

namespace {
using Names = std::string_view;

// The commands each facility allows.
namespace allowed {
// Each entry must equal the part after '|' exactly, case included; the order within an array has
// no effect. The same name in two arrays is two separate grants: "open" stands under dialog, fs
// and shell.
constexpr Names kApp[] = {"version",           "name",          "shell_version",         "identifier",
                          "bundle_type",       "register_listener", "remove_listener", "supports_multiple_windows"};
constexpr Names kEvent[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr Names kImage[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr Names kMenu[] = {"new",         "append",       "prepend",         "insert",
                           "remove",      "remove_at",    "items",           "get",
                           "popup",       "create_default", "set_as_app_menu", "set_as_window_menu",
                           "text",        "set_text",     "is_enabled",      "set_enabled",
                           "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                           "is_checked",  "set_checked",  "set_icon"};
constexpr Names kPath[] = {"resolve_directory", "resolve", "normalize", "join",
                           "dirname",           "extname", "basename",  "is_absolute"};
constexpr Names kResources[] = {"close"};
constexpr Names kTray[] = {"new",         "get_by_id",   "remove_by_id",      "set_icon",
                           "set_menu",    "set_tooltip", "set_title",         "set_visible",
                           "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                           "set_show_menu_on_left_click"};
constexpr Names kWebview[] = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
                              "create_webview_window"};
constexpr Names kWindow[] = {
    "get_all_windows", "scale_factor",      "inner_position",     "outer_position",   "inner_size",
    "outer_size",      "is_fullscreen",     "is_minimized",       "is_maximized",     "is_focused",
    "is_decorated",    "is_resizable",      "is_maximizable",     "is_minimizable",   "is_closable",
    "is_visible",      "is_enabled",        "title",              "current_monitor",  "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme",           "is_always_on_top",
    "activity_name",   "scene_identifier",  "internal_toggle_maximize",
    "close",           "create",            "maximize",           "minimize",         "set_title",
    "start_dragging",  "unmaximize",        "unminimize",         "set_theme"};
constexpr Names kClipboard[] = {"read_text", "write_text"};
constexpr Names kDialog[] = {"open", "save"};
constexpr Names kFs[] = {"open", "write", "write_file", "write_text_file"};
constexpr Names kLog[] = {"log"};
constexpr Names kOpener[] = {"open_url", "reveal_item_in_dir"};
constexpr Names kOs[] = {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version", "hostname"};
constexpr Names kShell[] = {"open"};
constexpr Names kStore[] = {"load", "get_store", "set",     "get",     "has",    "delete", "clear",
                            "reset", "keys",     "values",  "entries", "length", "reload", "save"};
constexpr Names kUpdater[] = {"check", "download", "install", "download_and_install"};
}  // namespace allowed

// An array above grants nothing until it is listed here with its facility's name.
constexpr FacilityGrant kGrants[] = {
    {"app", allowed::kApp}, {"event", allowed::kEvent}, {"image", allowed::kImage}, {"menu", allowed::kMenu},
    {"path", allowed::kPath}, {"resources", allowed::kResources}, {"tray", allowed::kTray}, {"webview", allowed::kWebview},
    {"window", allowed::kWindow}, {"clipboard", allowed::kClipboard}, {"dialog", allowed::kDialog}, {"fs", allowed::kFs},
    {"log", allowed::kLog}, {"opener", allowed::kOpener}, {"os", allowed::kOs}, {"shell", allowed::kShell},
    {"store", allowed::kStore}, {"updater", allowed::kUpdater},
};

// The second pattern needs the hyphen: "main-2" fits, "main2" does not.
constexpr Names kWindowPatterns[] = {"main", "main-*"};
constexpr Names kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};
}  // namespace

// Both spans view constants of static storage, so a caller may keep them.
std::span<const FacilityGrant> facility_grants() { return kGrants; }
std::span<const std::string_view> granted_window_patterns() { return kWindowPatterns; }

// After a mismatch only the latest '*' is retried, taking one character more. With "a*bc" and
// "abbc", the star first takes nothing, 'c' fails against the second 'b', the star then takes the
// first 'b', and "bc" fits the rest.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: linear enough for labels and URLs.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, or a '*' in the text would use up the pattern's star
    // as a plain character and leave no point to return to.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the text ended too early: "main-*" against "main" stops at the hyphen
  // and fails.
  return p == pattern.size();
}

// "plugin:window|close" splits at the first bar into "window" and "close". A second bar stays in
// the name, which then equals no entry.
bool is_granted(std::string_view command) {
  if (!command.starts_with("plugin:")) return false;
  // 7 is the length of "plugin:", which the test above has shown to be there.
  std::string_view rest = command.substr(7);
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view facility = rest.substr(0, bar), name = rest.substr(bar + 1);
  for (const auto& g : kGrants)
    if (g.facility == facility)
      for (auto c : g.commands)
        if (c == name) return true;
  return false;
}

// A command without the "plugin:" prefix is refused here too, so the program's own commands must
// not be passed in. The refusal reads the same whichever condition failed.
std::string check_facility_call(std::string_view command, std::string_view window_label, bool own_page) {
  bool window_ok = false;
  for (auto p : kWindowPatterns) window_ok = window_ok || glob_match(p, window_label);
  if (own_page && window_ok && is_granted(command)) return {};
  return fmt::format("{} not allowed", command);
}

bool opener_admits(std::string_view url) {
  for (auto p : kOpenerScope)
    if (glob_match(p, url)) return true;
  return false;
}

// RE2 reports a bad pattern through ok() rather than by throwing; re_ then stays null, which
// admits() takes as a refusal.
ShellOpenScope::ShellOpenScope(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, options);
  if (re->ok()) re_ = std::move(re);
}

bool ShellOpenScope::admits(std::string_view target) const {
  // A target of exactly 65536 bytes is still matched; one byte more is refused.
  if (!re_ || target.size() > kMaxShellOpenTarget) return false;
  return RE2::FullMatch(target, *re_);
}

}  // namespace tessaryn::webview
