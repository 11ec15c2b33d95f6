/*
 * Keeps the application menu as constant tables, one per submenu, gathered in a single top-level
 * table. The menu itself, the shortcut lookup and the JSON list are all read from that table, so
 * an entry changed there changes in all three. Nothing is modified at run time, and the returned
 * span stays valid for the life of the program.
 */
#include "platform/webview/menu_model.hpp"

#include "base/json.hpp"

namespace tessaryn::webview {

namespace {
using K = MenuEntry::Kind;
constexpr MenuEntry kSep{K::Separator, {}, {}, {}};

constexpr MenuEntry kApp[] = {
    {K::Standard, "about", {}, {}},      kSep, {K::Item, "settings", "Settings...", "CmdOrCtrl+,"}, kSep,
    {K::Standard, "services", {}, {}},   kSep, {K::Standard, "hide", {}, {}},
    {K::Standard, "hide_others", {}, {}}, {K::Standard, "show_all", {}, {}}, kSep,
    {K::Standard, "quit", {}, "CmdOrCtrl+Q"},
};
constexpr MenuEntry kFile[] = {
    {K::Item, "new_window", "New Window", "CmdOrCtrl+Shift+N"},
    kSep,
    {K::Item, "close_window_custom", "Close Window", "CmdOrCtrl+W"},
};
// These carry no shortcut here, so the JSON list leaves them out and the lookup answers false for
// them.
constexpr MenuEntry kEdit[] = {
    {K::Standard, "undo", {}, {}}, {K::Standard, "redo", {}, {}},  kSep,
    {K::Standard, "cut", {}, {}},  {K::Standard, "copy", {}, {}},  {K::Standard, "paste", {}, {}},
    {K::Standard, "select_all", {}, {}},
};
constexpr MenuEntry kWindow[] = {
    {K::Standard, "minimize", {}, {}},
    {K::Standard, "fullscreen", {}, {}},
    kSep,
    {K::Item, "zoom_in", "Zoom In", "CmdOrCtrl+="},
    {K::Item, "zoom_out", "Zoom Out", "CmdOrCtrl+-"},
    {K::Item, "zoom_reset", "Reset Zoom", "CmdOrCtrl+0"},
};
constexpr MenuEntry kHelp[] = {
    {K::Item, "homepage", "Homepage", {}},
    {K::Item, "changelog", "Changelog", {}},
    {K::Item, "feature-request", "Request a Feature", {}},
    {K::Item, "report-issue", "Report Issue", {}},
};
constexpr Submenu kMenu[] = {
    {"Tessaryn", kApp}, {"File", kFile}, {"Edit", kEdit}, {"Window", kWindow}, {"Help", kHelp},
};
}  // namespace

std::span<const Submenu> application_menu() { return kMenu; }

// An unknown id, or one that belongs to a K::Item entry such as "settings", gives false, just like
// a standard item without a shortcut.
bool standard_item_has_shortcut(std::string_view id) {
  for (const auto& sub : kMenu)
    for (const auto& e : sub.entries)
      if (e.kind == K::Standard && e.id == id) return !e.shortcut.empty();
  return false;
}

std::string menu_shortcuts_json() {
  json::array out;
  for (const auto& sub : kMenu)
    for (const auto& e : sub.entries) {
      if (e.kind == K::Separator || e.shortcut.empty()) continue;
      std::string_view rest = e.shortcut;
      bool shift = false;
      // The prefixes are stripped in this fixed order: "CmdOrCtrl+Shift+N" becomes key "n" with
      // shift true, while "Shift+CmdOrCtrl+N" would leave "cmdorctrl+n" as the key. The output
      // does not record whether CmdOrCtrl was present.
      if (rest.starts_with("CmdOrCtrl+")) rest.remove_prefix(10);
      if (rest.starts_with("Shift+")) {
        shift = true;
        rest.remove_prefix(6);
      }
      std::string key(rest);
      // Only ASCII letters are lowered; keys such as "=" or "," pass through as they are.
      for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out.push_back(json::object{{"id", e.id}, {"key", key}, {"shift", shift}, {"standard", e.kind == K::Standard}});
    }
  return write_json(out);
}

}  // namespace tessaryn::webview
