#pragma once
// What a click on one of the program's menu items does: the help items open
// their pages, every other item goes to the focused window's UI as
// "tessaryn:menu".
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "command/invoke.hpp"
#include "platform/webview/menu_model.hpp"

namespace tessaryn {

// The pages of the help items; each an https address.
struct MenuPages {
  std::string homepage = "https://tessaryn.dev/";
  std::string changelog = "https://tessaryn.dev/changelog";
  std::string issue_form = "https://tessaryn.dev/issues/new";
};

// The page a help item opens, empty for other ids.
std::string menu_page(const MenuPages& pages, std::string_view id);

using UrlOpener = std::function<void(const std::string& url)>;

// What About shows, from the application configuration: the publisher is
// its one author, and without a publisher it has none.
webview::AboutInfo about_info(const AppContext& ctx);

void handle_menu_event(const std::shared_ptr<AppHandle>& app, std::string_view id, const MenuPages& pages,
                       const UrlOpener& open);

}  // namespace tessaryn
