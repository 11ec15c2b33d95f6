#pragma once
// The application menu as data: five submenus of the program's items (with
// ids and shortcuts), the shell's standard items and separators. The shell
// builds its menu bar from it; the page's bridge takes the shortcuts from it.
#include <span>
#include <string>
#include <string_view>

namespace tessaryn::webview {

struct MenuEntry {
  enum class Kind { Item, Standard, Separator };
  Kind kind = Kind::Separator;
  std::string_view id;        // Item: the program's id; Standard: the shell's action
  std::string_view title;     // Item only; standard items bring their own
  std::string_view shortcut;  // "CmdOrCtrl+Shift+N"; Ctrl on this system
};

struct Submenu {
  std::string_view title;
  std::span<const MenuEntry> entries;
};

std::span<const Submenu> application_menu();

// The shortcuts of the program's items as the bridge script reads them:
// [{"id", "key", "shift"}], "key" in the form of KeyboardEvent.key, lower case.
std::string menu_shortcuts_json();

}  // namespace tessaryn::webview
