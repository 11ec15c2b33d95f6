#include "platform/webview/gtk/window_ops.hpp"

#include <cctype>
#include <string>

namespace tessaryn::webview::gtk {

namespace {

PixelPoint scaled(int x, int y, int scale) { return {x * scale, y * scale}; }
PixelSize scaled_size(int width, int height, int scale) { return {width * scale, height * scale}; }

// A theme name without its dark variant's suffix ("-dark" or ":dark", in any
// case); the name itself when it names no dark variant.
std::string light_variant(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool dark = lower.ends_with("-dark") || lower.ends_with(":dark");
  return dark ? name.substr(0, name.size() - 5) : name;
}

std::string theme_name(GtkSettings* settings) {
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

std::optional<std::string> desktop_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  if (!settings) return std::nullopt;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  std::string name = theme_name(settings);
  bool dark = prefer_dark || light_variant(name) != name;
  return std::string(dark ? "dark" : "light");
}

MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo m;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  m.scale_factor = scale;
  m.position = scaled(geometry.x, geometry.y, scale);
  m.size = scaled_size(geometry.width, geometry.height, scale);
  m.work_position = scaled(work.x, work.y, scale);
  m.work_size = scaled_size(work.width, work.height, scale);
  return m;
}

// The part of the window's own surface that shows: its title bar (when it
// draws one) and its content, without the invisible border around them.
GdkRectangle visible_part(GtkWidget* widget) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkRectangle all{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(widget));
  if (!content || !gtk_widget_get_visible(content)) return all;
  GtkAllocation c;
  gtk_widget_get_allocation(content, &c);
  GtkAllocation top = c;
  GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(widget));
  if (bar && gtk_widget_get_visible(bar) && gtk_widget_get_child_visible(bar)) gtk_widget_get_allocation(bar, &top);
  return {c.x, top.y, c.width, c.y + c.height - top.y};
}

}  // namespace

void read_window_info(GtkWidget* widget, WindowInfo& out) {
  GtkWindow* window = GTK_WINDOW(widget);
  int scale = gtk_widget_get_scale_factor(widget);
  out.scale_factor = scale;
  const char* title = gtk_window_get_title(window);
  out.title = title ? title : "";
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  out.inner_size = out.outer_size = scaled_size(width, height, scale);
  out.inner_position = out.outer_position = scaled(x, y, scale);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  if (gdk) {
    // The frame is what the window manager draws around the window; the
    // window itself may draw a title bar of its own and an invisible border
    // (for its shadow) around that. The border is no part of the window.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    GdkRectangle seen = visible_part(widget);
    int border_x = gdk_window_get_width(gdk) - seen.width;
    int border_y = gdk_window_get_height(gdk) - seen.height;
    out.outer_position = scaled(frame.x + seen.x, frame.y + seen.y, scale);
    out.outer_size = scaled_size(frame.width - border_x, frame.height - border_y, scale);
    gdk_window_get_origin(gdk, &x, &y);
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(widget));
    GtkAllocation at{};
    if (content) gtk_widget_get_allocation(content, &at);
    out.inner_position = scaled(x + at.x, y + at.y, scale);
  }
  out.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  out.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  out.maximized = gtk_window_is_maximized(window);
  out.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  out.focused = gtk_window_is_active(window);
  out.decorated = gtk_window_get_decorated(window);
  out.resizable = gtk_window_get_resizable(window);
  out.visible = gtk_widget_get_visible(widget);
  out.closable = gtk_window_get_deletable(window);
  out.enabled = gtk_widget_get_sensitive(widget);
  out.theme = desktop_theme(widget);
}

void apply_window_action(GtkWidget* widget, WindowAction action) {
  GtkWindow* window = GTK_WINDOW(widget);
  switch (action) {
    case WindowAction::Close: return gtk_window_close(window);
    case WindowAction::Maximize: return gtk_window_maximize(window);
    case WindowAction::Unmaximize: return gtk_window_unmaximize(window);
    case WindowAction::ToggleMaximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      return;
    case WindowAction::Minimize: return gtk_window_iconify(window);
    case WindowAction::Unminimize: return gtk_window_deiconify(window);
    case WindowAction::StartDragging: {
      // The page asks while its button is down: the move starts from where the pointer is.
      GdkWindow* gdk = gtk_widget_get_window(widget);
      GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!gdk || !pointer || !gtk_widget_get_visible(widget)) return;
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gdk_window_begin_move_drag_for_device(gdk, pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      return;
    }
  }
}

void apply_window_theme(GtkWidget* widget, WindowTheme theme) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  if (!settings) return;
  // Back to what the desktop says; the system theme then follows the desktop again.
  gtk_settings_reset_property(settings, "gtk-theme-name");
  gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  if (theme == WindowTheme::System) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", theme == WindowTheme::Dark, nullptr);
  // A desktop theme that is dark itself is asked for its light variant.
  std::string name = theme_name(settings);
  if (theme == WindowTheme::Light && light_variant(name) != name)
    g_object_set(settings, "gtk-theme-name", light_variant(name).c_str(), nullptr);
}

void read_screen_info(GtkWidget* widget, ScreenInfo& out) {
  GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
  if (!display) return;
  int n = gdk_display_get_n_monitors(display);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  GdkMonitor* current = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    if (monitor == primary) out.primary = out.monitors.size();
    if (monitor == current) out.current = out.monitors.size();
    out.monitors.push_back(monitor_info(monitor));
  }
  // A display that names no primary monitor: its first one is.
  if (!out.primary && !out.monitors.empty()) out.primary = 0;
}

void apply_window_spec(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorated);
}

}  // namespace tessaryn::webview::gtk
