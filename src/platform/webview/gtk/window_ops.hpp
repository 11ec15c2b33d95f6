#pragma once
// The window facility's reads and changes on one GTK window. GTK measures in
// logical pixels; the facility answers in physical ones (times the scale).
#include <gtk/gtk.h>

#include "command/invoke.hpp"

namespace tessaryn::webview::gtk {

void read_window_info(GtkWidget* window, WindowInfo& out);
void apply_window_action(GtkWidget* window, WindowAction action);
// The header bar and the other parts GTK draws take the page's theme. GTK keeps
// one setting for all windows of a screen, and all pages show the same theme.
void apply_window_theme(GtkWidget* window, WindowTheme theme);
// window may be null: no current monitor then.
void read_screen_info(GtkWidget* window, ScreenInfo& out);
// The parts of a spec that GTK sets before the window is shown.
void apply_window_spec(GtkWindow* window, const WindowSpec& spec);

}  // namespace tessaryn::webview::gtk
