// The header bar takes the theme the user chose in the application.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

// Both outcomes become a value, {"ok": ...} or {"error": ...}, so a refused command is not
// mistaken for a failed script. An undefined result is turned into null, since JSON would
// otherwise drop the "ok" key.
json::value call(GtkShell& shell, const std::string& command, const json::object& args) {
  std::string script = "return await window.__TESSARYN_IPC__.invoke(" + write_json(json::string(command)) + ", " +
                       write_json(args) + ").then((v) => ({ ok: v ?? null }), (e) => ({ error: String(e) }));";
  auto answer = shell.evaluate("main", script, 5s);
  if (!answer) return json::object{{"error", "no answer"}};
  return json::parse(*answer);
}

// Takes the first visible application window that has a title bar. The widget still belongs to its
// window, so the pointer is good only while that window lives.
GtkWidget* header_bar() {
  GtkWidget* bar = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !bar; l = l->next)
    if (GTK_IS_APPLICATION_WINDOW(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      bar = gtk_window_get_titlebar(GTK_WINDOW(l->data));
  g_list_free(all);
  return bar;
}

// The mean brightness (0 to 255) of the header bar's empty left part, as the screen shows it.
double header_brightness(GtkWidget* bar) {
  GtkAllocation at;
  gtk_widget_get_allocation(bar, &at);
  // The 8 pixels left out on each side keep the edges out of the mean: a bar 46 high is read over
  // 30 rows. The strip is 120 wide.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(bar), at.x + 8, at.y + 8, 120, at.height - 16);
  if (!shot) return -1;
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  double sum = 0;
  int n = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x, ++n) {
      // Rows are stepped by the stride, which can be larger than width times channels because of
      // padding.
      const guchar* p = pixels + y * stride + x * channels;
      // The weights add up to 1, so the result stays between 0 and 255: a grey of 50 in all three
      // colours gives 50.
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  g_object_unref(shot);
  return n ? sum / n : -1;
}

TEST(ThemeWindow, TheHeaderBarFollowsTheApplicationsTheme) {
  fresh_home("theme");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  GtkWidget* bar = header_bar();
  ASSERT_NE(bar, nullptr);
  // The preferences are kept whole and sent back with only the theme changed, so the other
  // settings survive the update.
  json::value prefs = call(shell, "get_preferences", {}).at("ok");
  ASSERT_TRUE(prefs.is_object()) << prefs;

  // The virtual display's desktop theme is light; each change shows at once.
  struct Step {
    const char* setting;
    bool dark;
  } steps[] = {{"dark", true}, {"light", false}, {"dark", true}, {"auto", false}};
  bool shot = false;
  // Dark must read below 96 and light above 160, so a bar caught halfway, at 120 say, passes for
  // neither and the wait goes on. A failed reading of -1 passes for neither as well.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.setting);
    prefs.as_object()["theme"] = step.setting;
    ASSERT_EQ(call(shell, "update_preferences", {{"content", prefs}}), (json::object{{"ok", true}}));
    std::string want = step.dark ? "dark" : "light";
    double seen = -1;
    EXPECT_TRUE(shell.pump_until(
        [&] {
          seen = header_brightness(bar);
          return step.dark ? seen >= 0 && seen < 96 : seen > 160;
        },
        10s))
        << "header bar brightness " << seen;
    // For "auto" the answer is the theme in effect, "light" here, and not the setting's name.
    EXPECT_EQ(call(shell, "plugin:window|theme", {}), (json::object{{"ok", want}}));
    // Only the first dark step is pictured; the second would give the same view.
    if (step.dark && !shot) {
      shell.wait_for_frames("main", 2, 3s);
      shot = !screenshot("gtk-window-dark").empty();
    }
  }
}

}  // namespace
}  // namespace tessaryn::window_testing
