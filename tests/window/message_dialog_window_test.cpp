/*
 * Opens the shell's message dialog twice, presses a different button each time and checks that the
 * callback gets that button's label. The dialog is found among GTK's toplevels, and the loop is
 * pumped until it shows, until the answer arrives and until it is gone.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

GtkWidget* open_message_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

TEST(MessageDialogWindow, AClickedButtonAnswersWithItsLabel) {
  fresh_home("message");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  for (std::string choice : {"No", "Yes"}) {
    // The outer optional tells whether the callback ran, the inner one what it passed, so an
    // answer without a label ends the wait too.
    std::optional<std::optional<std::string>> answer;
    shell.message_dialog({"Ready to Restart", "Restart now?", {"Yes", "No"}},
                         [&](std::optional<std::string> label) { answer = std::move(label); });
    ASSERT_TRUE(shell.pump_until([] { return open_message_dialog() != nullptr; }, 5s));
    GtkWidget* dialog = open_message_dialog();
    gchar* title = nullptr;
    g_object_get(dialog, "text", &title, nullptr);
    EXPECT_STREQ(title, "Ready to Restart");
    g_free(title);
    // Each button answers with its own label, whatever its place.
    gint response = choice == "Yes" ? 0 : 1;
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(button)), choice);
    gtk_button_clicked(GTK_BUTTON(button));
    ASSERT_TRUE(shell.pump_until([&] { return answer.has_value(); }, 5s));
    EXPECT_EQ(*answer, choice);
    // The old dialog must be gone before the next round, or the search could find it instead of
    // the new one.
    EXPECT_TRUE(shell.pump_until([] { return open_message_dialog() == nullptr; }, 5s));
  }
}

}  // namespace
}  // namespace tessaryn::window_testing
