/*
 * Routes a menu click by its id: menu_page gives a page for the help items, and handle_menu_event
 * opens it or passes the id on to the focused window.
 */
#include "menu.hpp"

namespace tessaryn {

std::string menu_page(const MenuPages& pages, std::string_view id) {
  if (id == "homepage") return pages.homepage;
  if (id == "changelog") return pages.changelog;
  // The query preselects the form's template and label; the feature request differs in just these
  // two.
  if (id == "report-issue") return pages.issue_form + "?assignees=&labels=bug&template=bug_report.yml";
  if (id == "feature-request") return pages.issue_form + "?assignees=&labels=enhancement&template=feature_request.yml";
  return {};
}

webview::AboutInfo about_info(const AppContext& ctx) {
  webview::AboutInfo about{ctx.product_name, ctx.version, ctx.copyright, {}};
  if (!ctx.publisher.empty()) about.authors.push_back(ctx.publisher);
  return about;
}

void handle_menu_event(const std::shared_ptr<AppHandle>& app, std::string_view id, const MenuPages& pages,
                       const UrlOpener& open) {
  if (std::string page = menu_page(pages, id); !page.empty()) {
    open(page);  // a failure to open is not reported
    return;
  }
  auto focused = app->focused_window();
  // Without a focused window the click has no receiver and is dropped.
  if (!focused) return;
  app->emit_to(*focused, "tessaryn:menu", json::string(id));
}

}  // namespace tessaryn
