#pragma once
// The application menu as data: five submenus of the program's items (with
// ids and shortcuts), the shell's standard items and separators. The shell
// builds its menu bar from it; the page's bridge takes the shortcuts from it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::webview {

struct MenuEntry {
  enum class Kind { Item, Standard, Separator };
  Kind kind = Kind::Separator;
  std::string_view id;        // Item: the program's id; Standard: the shell's action
  std::string_view title;     // Item only; standard items bring their own
  // "CmdOrCtrl+Shift+N"; Ctrl on this system. A standard item's shortcut is
  // the system's own, taken in the page like the program's.
  std::string_view shortcut;
};

struct Submenu {
  std::string_view title;
  std::span<const MenuEntry> entries;
};

std::span<const Submenu> application_menu();

// The shortcuts as the bridge script reads them: [{"id", "key", "shift",
// "standard"}], "key" in the form of KeyboardEvent.key, lower case. A
// program item's shortcut becomes its menu event in the page; a standard
// item's goes to the shell, which performs the item.
std::string menu_shortcuts_json();

// Whether a page may ask the shell for this standard item: it has a shortcut.
bool standard_item_has_shortcut(std::string_view id);

// What the About item shows.
struct AboutInfo {
  std::string name;
  std::string version;
  std::string copyright;             // empty: none
  std::vector<std::string> authors;  // the publisher, when there is one
};

}  // namespace tessaryn::webview
