/* The pair of the start-up benchmark: one window with a web view set up as the
 * application sets up its own (web context, memory pressure, cache model, the
 * app:// scheme, view settings, header bar with a menu button, window size),
 * showing a page of a few lines instead of the application's UI. It prints
 * "bare window rendered" once the page has painted twice, then idles until it
 * is killed.
 *
 *   cc -O2 bare_window.c $(pkg-config --cflags --libs webkit2gtk-4.1) -o bare_window
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The inner requestAnimationFrame callback is queued from the outer one, so the message goes out a
   frame later than the first callback. The script's messageHandlers.bench exists because
   on_activate registers a handler named "bench"; the two names must stay the same. */
static const char kPage[] =
    "<!doctype html><html style=\"height:100%\"><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body style=\"height:100%;margin:0;background:#1f2023;color:#ccc;font-family:sans-serif\">"
    "<h1 style=\"margin:16px\">A bare window</h1><p style=\"margin:16px\">Nothing else is on this page.</p>"
    "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.bench.postMessage(\"rendered\")));</script>"
    "</body></html>";

static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  /* The stream borrows kPage and, with no destroy function, never frees it; that works because the
     array is static. strlen leaves the closing zero byte out of the body. */
  GInputStream* body = g_memory_input_stream_new_from_data(kPage, (gssize)strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, body, (gint64)strlen(kPage), "text/html");
  /* The request holds its own reference to the stream by now, so this one is dropped. */
  g_object_unref(body);
}

/* The arrival of a message is the signal; its content is not read. */
static void on_message(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  (void)content;
  (void)result;
  (void)data;
  printf("bare window rendered\n");
  /* Standard output to a pipe or file is block buffered, and the process idles after this. Without
     the flush, a script waiting for the line would not see it. */
  fflush(stdout);
}

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  /* The limit is in megabytes and the two thresholds are fractions of it: 0.33 * 300 gives 99 MB
     and 0.66 * 300 gives 198 MB. The conservative one has to stay below the strict one. */
  webkit_memory_pressure_settings_set_memory_limit(pressure, 300);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.66);
  /* This covers the network process and has to come before a web context exists. The same settings
     go to the context below for its web processes, as a property that can be set at construction
     alone. */
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebContext* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, NULL));
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  /* Registered before the load at the end of this function, which needs the handler in place. */
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  /* The signal's detail selects the handler by name. Both are set up before the view exists, so
     the page's one message cannot come too early. */
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), NULL);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  /* The variable's presence counts, not its value: BARE_SOFTWARE=0 turns hardware acceleration off
     too. */
  if (g_getenv("BARE_SOFTWARE"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  /* The context and the content manager can be given to a view at construction alone, hence
     g_object_new with properties. */
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, NULL));
  g_object_unref(content);
  g_object_unref(settings);
  /* The same colour as the page's #1f2023, so the view does not change colour when the page first
     paints. */
  GdkRGBA dark = {0x1f / 255.0, 0x20 / 255.0, 0x23 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &dark);

  GtkWidget* window = gtk_application_window_new(app);
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  GtkWidget* menu_button = gtk_menu_button_new();
  gtk_button_set_image(GTK_BUTTON(menu_button), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), menu_button);
  gtk_window_set_titlebar(GTK_WINDOW(window), bar);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  gtk_container_add(GTK_CONTAINER(window), view);
  /* GTK 3 widgets start hidden; this one call shows the window, the bar, its button and the view. */
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
}

int main(int argc, char** argv) {
  /* Non-unique, so a second start opens its own window instead of activating an instance that
     already runs. */
  GtkApplication* app = gtk_application_new("dev.tessaryn.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
