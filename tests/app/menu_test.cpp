/*
 * Checks where a menu choice ends up, which shortcuts the menu model publishes and what the about
 * box shows. FocusApp lets a test choose the focused window, the events recorded by TestApp show
 * what was sent to it, and a lambda collects the addresses that would be opened.
 */
#include "menu.hpp"

#include <gtest/gtest.h>

#include "platform/webview/menu_model.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

class FocusApp : public testing::TestApp {
 public:
  std::optional<std::string> focused_window() override { return focused; }
  // Left empty, it stands for the case that no window has the focus.
  std::optional<std::string> focused;
};

TEST(Menu, ItemsGoToTheFocusedWindowAndHelpItemsOpenTheirPage) {
  auto app = std::make_shared<FocusApp>();
  std::vector<std::string> opened;
  auto open = [&](const std::string& url) { opened.push_back(url); };
  MenuPages pages;

  app->focused = "main-abc";
  handle_menu_event(app, "settings", pages, open);
  handle_menu_event(app, "report-issue", pages, open);
  app->focused.reset();
  handle_menu_event(app, "new_window", pages, open);  // no focused window: no effect

  auto events = app->events();
  // Three choices give one event: report-issue opens a page and sends nothing, although a window
  // is focused at that point.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tessaryn:menu");
  EXPECT_EQ(events[0].target, "main-abc");
  EXPECT_EQ(events[0].payload, json::value("settings"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], pages.issue_form + "?assignees=&labels=bug&template=bug_report.yml");
}

TEST(Menu, ShortcutsOfTheProgramItemsAndOfQuit) {
  // The text is compared as a whole, so the order of items and keys and the absence of spaces
  // count. Adding or moving a menu item with a shortcut means changing this string.
  EXPECT_EQ(webview::menu_shortcuts_json(),
            R"([{"id":"settings","key":",","shift":false,"standard":false},)"
            R"({"id":"quit","key":"q","shift":false,"standard":true},)"
            R"({"id":"new_window","key":"n","shift":true,"standard":false},)"
            R"({"id":"close_window_custom","key":"w","shift":false,"standard":false},)"
            R"({"id":"zoom_in","key":"=","shift":false,"standard":false},)"
            R"({"id":"zoom_out","key":"-","shift":false,"standard":false},)"
            R"({"id":"zoom_reset","key":"0","shift":false,"standard":false}])");
}

TEST(Menu, AboutNamesThePublisherAsItsOnlyAuthor) {
  AppContext ctx;
  ctx.version = "2.0.0-rc.1+7";
  ctx.copyright = "Copyright 2025 Someone";
  ctx.publisher = "Someone";
  auto about = about_info(ctx);
  EXPECT_EQ(about.name, "Tessaryn");
  EXPECT_EQ(about.version, "2.0.0-rc.1+7");
  EXPECT_EQ(about.copyright, "Copyright 2025 Someone");
  EXPECT_EQ(about.authors, std::vector<std::string>{"Someone"});
  // An empty publisher must give an empty list, not a list holding one empty name.
  ctx.publisher.clear();
  EXPECT_TRUE(about_info(ctx).authors.empty());
}

}  // namespace
}  // namespace tessaryn
