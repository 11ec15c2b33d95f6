#include "menu.hpp"

#include <gtest/gtest.h>

#include "platform/webview/menu_model.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

class FocusApp : public testing::TestApp {
 public:
  std::optional<std::string> focused_window() override { return focused; }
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
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tessaryn:menu");
  EXPECT_EQ(events[0].target, "main-abc");
  EXPECT_EQ(events[0].payload, json::value("settings"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], pages.issue_form + "?assignees=&labels=bug&template=bug_report.yml");
}

TEST(Menu, ShortcutsOfTheProgramItems) {
  EXPECT_EQ(webview::menu_shortcuts_json(),
            R"([{"id":"settings","key":",","shift":false},{"id":"new_window","key":"n","shift":true},)"
            R"({"id":"close_window_custom","key":"w","shift":false},{"id":"zoom_in","key":"=","shift":false},)"
            R"({"id":"zoom_out","key":"-","shift":false},{"id":"zoom_reset","key":"0","shift":false}])");
}

}  // namespace
}  // namespace tessaryn
