// The application menu in the window's header bar, Quit by its shortcut, About.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"
#include "window.hpp"
#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

// The menu is opened through the shell, not by a click, and two frames are awaited so that the
// popup is drawn before the picture is taken.
TEST(MenuWindow, TheApplicationMenuOpensFromTheHeaderBar) {
  fresh_home("menu");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  // The first submenu, "Tessaryn", holds About, Settings and Quit.
  ASSERT_TRUE(shell.open_application_menu("main", 0));
  shell.wait_for_frames("main", 2, 3s);
  auto shot = screenshot("application-menu");
  EXPECT_GT(std::filesystem::file_size(shot), 2000u);
}

TEST(MenuWindow, AboutShowsTheCopyrightAndThePublisher) {
  fresh_home("about");
  auto app = start_app();
  app->shell->activate_menu_item("about", true);
  GtkAboutDialog* about = nullptr;
  // The dialog is looked up again among GTK's toplevels until it shows. If 5 seconds pass without
  // it, about stays null and the assertion below ends the test.
  app->shell->pump_until(
      [&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            about = GTK_ABOUT_DIALOG(l->data);
        // GTK gives the caller the list but no references to the widgets in it, so only the list
        // is freed.
        g_list_free(all);
        return about != nullptr;
      },
      5s);
  ASSERT_NE(about, nullptr);
  AppContext ctx;
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Tessaryn");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), ctx.version.c_str());
  EXPECT_STREQ(gtk_about_dialog_get_copyright(about), ctx.copyright.c_str());
  const gchar* const* authors = gtk_about_dialog_get_authors(about);
  // The author list ends with a null pointer, so a null second entry means exactly one author.
  ASSERT_NE(authors, nullptr);
  EXPECT_STREQ(authors[0], ctx.publisher.c_str());
  EXPECT_EQ(authors[1], nullptr);
  // Toplevels belong to the whole process, so a dialog left open could be found by a later test's
  // search.
  gtk_widget_destroy(GTK_WIDGET(about));
}

// Evaluates in the page until it answers true.
bool page_reaches(GtkShell& shell, const std::string& label, const std::string& condition) {
  // The condition is pasted in as it stands, so it must be a JavaScript expression. It is tried
  // once at once and then before each repaint.
  std::string body = "return await new Promise((done) => { const look = () => (" + condition +
                     ") ? done(true) : requestAnimationFrame(look); look(); });";
  // The answer comes back as JSON text, so a JavaScript true reads "true"; no answer within 10
  // seconds counts as false.
  return shell.evaluate(label, body, 10s).value_or("") == "true";
}

TEST(MenuWindow, CtrlQQuitsUnlessThePageTakesTheKeyAndStopsWatchersAndForwards) {
  fresh_home("quit");
  auto app = start_app();
  auto& shell = *app->shell;
  create_window(app->shell, "");
  ASSERT_EQ(shell.window_labels().size(), 2u);
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  CancellationToken main_watch, other_watch, forward;
  std::string other = shell.window_labels()[0] == "main" ? shell.window_labels()[1] : shell.window_labels()[0];
  {
    // The braces release the registry before the loop runs again, because closing windows has to
    // change it.
    auto reg = shell.state->resource_watchers.lock("test");
    register_watcher(*reg, "main", "w1", main_watch);
    register_watcher(*reg, other, "w1", other_watch);
  }
  // The test keeps its own token beside the entry's, so it can still see the cancellation once the
  // entry is erased.
  shell.state->port_forwards.lock("test")->emplace("pf1", PortForwardEntry{{}, nullptr, {}, forward});

  // A page that takes Ctrl+Q for itself keeps the application running.
  ASSERT_TRUE(shell.evaluate("main", R"(
    window.__keys = 0;
    window.addEventListener("keydown", (e) => { if (e.key === "q") { window.__keys++; if (window.__keys === 1) e.preventDefault(); } });
    return true;)", 5s));
  unsigned long xid = shell.native_window_id("main");
  ASSERT_TRUE(press_ctrl_key(xid, "q"));
  // The counter rises before preventDefault in the same listener, so reaching 1 shows that the
  // page got the key, but not yet what the shell made of it. The round trips below give a wrong
  // quit time to happen.
  ASSERT_TRUE(page_reaches(shell, "main", "window.__keys === 1"));
  // The listener's turn has passed, and a call made after it has been answered.
  ASSERT_TRUE(shell.evaluate("main", "await new Promise((r) => setTimeout(r, 0)); "
                                     "return await window.__TESSARYN_IPC__.invoke('list_all_portforward', {});", 5s));
  shell.evaluate("main", "return true;", 5s);
  EXPECT_EQ(shell.window_labels().size(), 2u);
  EXPECT_FALSE(main_watch.is_cancelled());

  // Left alone, the key quits: every window is destroyed, with the watchers
  // of each, and the forwards stop.
  ASSERT_TRUE(press_ctrl_key(xid, "q"));
  // This second press raises the counter to 2, so the listener no longer prevents the default and
  // the shell may act on the key.
  ASSERT_TRUE(shell.pump_until([&] { return shell.window_labels().empty(); }, 10s));
  EXPECT_TRUE(main_watch.is_cancelled());
  EXPECT_TRUE(other_watch.is_cancelled());
  EXPECT_TRUE(forward.is_cancelled());
  EXPECT_TRUE(shell.state->port_forwards.lock("test")->empty());
  EXPECT_TRUE(shell.state->resource_watchers.lock("test")->watchers.empty());
}

}  // namespace
}  // namespace tessaryn::window_testing
