/*
 * Runs a GTK application whose windows each show a WebKitGTK page, and carries calls between those
 * pages and the program. Impl holds the shared state: the web context, the menu, the saved window
 * states and a map of labelled windows. A page's message enters at on_script_message, is checked
 * for key and origin, and goes on as a facility call or an invoke; answers and events return
 * through the window's Outbox from the main loop. run or start must come before build_window,
 * since on_startup creates the web context. Destroying a window's widget ends in on_destroy, which
 * drops its record.
 */
#include "platform/webview/gtk/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/csp.hpp"
#include "platform/webview/gtk/bridge_script.hpp"
#include "platform/webview/gtk/window_ops.hpp"
#include "platform/webview/menu_model.hpp"
#include "platform/webview/outbox.hpp"
#include "platform/webview/permissions.hpp"
#include "platform/webview/render_mode.hpp"
#include "platform/webview/window_state.hpp"

namespace tessaryn::webview::gtk {

namespace {
// Past a third of this the web and network processes give back their caches,
// past two thirds all they can.
constexpr unsigned kWebMemoryLimitMib = 300;
// The page's script posts to messageHandlers.tessaryn and build connects the signal detail
// ::tessaryn, so the name must match in all three places.
constexpr const char* kHandlerName = "tessaryn";

// Raw pixels that on_startup reads as 32 rows of 32 * 4 = 128 bytes, so the included data must
// come to at least 4096 bytes.
const guint8 kWindowIcon[] = {
#include "platform/webview/gtk/window_icon.inc"
};

// A window's outbox delivers through a script the web view evaluates, from
// an idle callback of the main loop.
class Outbox : public PageOutbox {
 public:
  using PageOutbox::PageOutbox;
  // Main thread.
  void attach(WebKitWebView* view) { view_ = view; }
  // Main thread. After this page_present answers false. The object itself may live on, held by a
  // drain still waiting in the loop or by responders of unanswered calls.
  void close() {
    PageOutbox::close();
    view_ = nullptr;
  }

 private:
  // The source owns a heap copy of the shared pointer, so the outbox stays alive until the
  // callback has run; GLib calls release when the source is removed. GLib accepts new sources from
  // other threads, while drain_cb still runs in the main loop.
  void schedule(std::chrono::milliseconds after) override {
    auto* self = new std::shared_ptr<Outbox>(std::static_pointer_cast<Outbox>(shared_from_this()));
    auto release = [](gpointer p) { delete static_cast<std::shared_ptr<Outbox>*>(p); };
    if (after.count() <= 0) g_idle_add_full(G_PRIORITY_DEFAULT, &Outbox::drain_cb, self, release);
    else g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(after.count()), &Outbox::drain_cb, self, release);
  }
  static gboolean drain_cb(gpointer p) {
    (*static_cast<std::shared_ptr<Outbox>*>(p))->drain();
    // One drain per source: a further one needs a new call to schedule.
    return G_SOURCE_REMOVE;
  }
  bool page_present() const override { return view_ != nullptr; }
  void deliver(std::string batch) override {
    std::string script = delivery_script(batch);
    // The length is passed, so the text needs no terminator, and no callback is given: nothing
    // waits for the script's result.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  // A string answer goes as the argument of a function call, in order with
  // the scripts: the page takes it as it is, with no script to parse.
  void deliver_string(std::string_view head, std::string text) override {
    // The dictionary's names become the parameters of the function whose body string_delivery_body
    // returns, so head and text must be spelled as they are there.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    // head is a view and need not end in a null byte, so g_strndup makes a terminated copy, which
    // the variant takes over and frees.
    g_variant_dict_insert_value(&args, "head", g_variant_new_take_string(g_strndup(head.data(), head.size())));
    g_variant_dict_insert_value(&args, "text", g_variant_new_take_string(g_strndup(text.data(), text.size())));
    text = {};
    std::string_view body = string_delivery_body();
    webkit_web_view_call_async_javascript_function(view_, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
  }

  WebKitWebView* view_ = nullptr;  // main thread
};

// Runs fn from an idle callback of the main loop.
void later_on_main(std::function<void()> fn) {
  // The heap copy of fn is freed by the destroy notice after its one run. Even when this is called
  // on the main thread, fn does not run inside the call.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// A missing, non-string or unknown level counts as Info, so a bad level name does not drop the
// line.
logging::Level level_from_page(const json::value& v) {
  if (v.is_string()) {
    std::string_view s = v.get_string();
    if (s == "error") return logging::Level::Error;
    if (s == "warn") return logging::Level::Warn;
    if (s == "debug") return logging::Level::Debug;
    if (s == "trace") return logging::Level::Trace;
  }
  return logging::Level::Info;
}
}  // namespace

// One open window. The map in Impl owns this record and GTK owns the widgets; on_destroy removes
// the record when the widget goes, so the raw pointers hold only until then. Signal handlers
// receive the record's address, which stays fixed because the map stores a unique_ptr.
struct Window {
  GtkShell::Impl* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  // Borrowed: build gives up its own reference and the view keeps the object alive.
  WebKitUserContentManager* content = nullptr;
  GtkWidget* menu_button = nullptr;  // in the header bar, holding the application menu
  // Shared, because responders to calls can outlast the window.
  std::shared_ptr<Outbox> outbox;
  // Both flags are set from window-state events, so they tell what has happened to the window, not
  // what was asked for.
  bool fullscreen = false;
  bool maximized = false;
  bool loaded = false;
  WindowState normal;  // size and position while neither maximized nor in full screen
};

// The state behind GtkShell and the targets of the GTK signals. app exists once run or start has
// created it, context once on_startup has run; build refuses to work before both are there.
struct GtkShell::Impl {
  GtkShell* self = nullptr;
  ShellOptions opt;
  GtkApplication* app = nullptr;
  WebKitWebContext* context = nullptr;
  // One key for the life of the shell, written into each window's bridge script and compared with
  // the key in the messages that pages send.
  std::string key = random_invoke_key();
  std::string csp;
  std::string origin;  // of the pages that may invoke
  // Taken where the shell is constructed, so that must be the thread that runs the main loop:
  // run_on_main compares against it.
  std::thread::id main_thread = std::this_thread::get_id();
  // Tells the first command line, which runs setup, from those of later launches.
  bool started = false;
  // Carries a failure out of the command-line handler to run, which returns it once the loop has
  // ended.
  std::string setup_error;
  // Read in on_startup, consulted by build, and updated and written out by save_state.
  WindowStates saved;
  GMenuModel* menu = nullptr;  // the application menu, shown by every window's menu button
  bool software_rendering = false;

  // std::less<> lets a string_view be looked up without making a string. The order is by label, so
  // begin() is the lowest label and not the oldest window.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;  // main thread
  PageOutboxes outboxes;

  Window* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  // Registration made GTK ready: the web context, the app:// scheme.
  void on_startup() {
    // On an X11 display, a server with neither DRI3 nor DRI2 counts as having no direct rendering.
    // On another display the X11 facts keep the values that machine_render_facts gave them.
    RenderFacts facts = machine_render_facts();
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
      facts.x11 = true;
      int opcode = 0, event = 0, error = 0;
      Display* x = gdk_x11_display_get_xdisplay(display);
      facts.x11_direct_rendering = XQueryExtension(x, "DRI3", &opcode, &event, &error) ||
                                   XQueryExtension(x, "DRI2", &opcode, &event, &error);
    }
    software_rendering = renders_in_software(facts);
    if (software_rendering) logging::info(log_target::kWebview, "the web view renders in software; hardware acceleration is off");
    // Caches are given back early: the pages are the application's own and
    // load from memory.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMib);
    // The thresholds are fractions of the limit: 0.33 * 300 is 99 MiB and 0.66 * 300 is 198 MiB.
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.66);
    // This one is for the network process and has to be in place before a web context exists.
    webkit_website_data_manager_set_memory_pressure_settings(pressure);
    GObjectClass* context_class = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    // The property can be set only at construction, and a WebKitGTK may lack it, so the class is
    // asked first: g_object_new would complain about an unknown name.
    bool web_process_pressure = g_object_class_find_property(context_class, "memory-pressure-settings") != nullptr;
    g_type_class_unref(context_class);
    if (web_process_pressure)
      context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    else
      context = webkit_web_context_new();
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "app", &Impl::on_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // WebKit knows nothing of a custom scheme: without these two calls its pages would not count
    // as a secure context, and cross-origin requests to it would be refused.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    if (!opt.window_state_file.empty()) {
      saved = read_window_states(opt.window_state_file);
      // What is forgotten here leaves the file at the next save_state.
      forget_unseen_windows(saved, std::chrono::system_clock::now());
    }
    // The pixbuf borrows the pixels; they are static, so no free function is given.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIcon, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
    install_menu();
  }

  // The application menu, without accelerators: shortcuts are taken in the
  // page only when it leaves the key alone (see the bridge script).
  void install_menu() {
    // One action serves all items of the program and a second one all standard items. The item's
    // id travels as the string target, so a new menu entry needs no new action.
    GSimpleAction* item = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer p) {
                       auto* impl = static_cast<Impl*>(p);
                       std::string text = g_variant_get_string(id, nullptr);
                       // The callback holds only a plain pointer, so the shell is handed on as a
                       // shared one, which the program may keep.
                       if (impl->opt.menu_event) impl->opt.menu_event(impl->self->shared_from_this(), text);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(item));
    g_object_unref(item);
    GSimpleAction* standard = g_simple_action_new("standard", G_VARIANT_TYPE_STRING);
    g_signal_connect(standard, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer p) {
                       static_cast<Impl*>(p)->run_standard(g_variant_get_string(id, nullptr));
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(standard));
    g_object_unref(standard);

    GMenu* bar = g_menu_new();
    for (const auto& sub : application_menu()) {
      GMenu* menu = g_menu_new();
      GMenu* section = g_menu_new();
      // Closes the section being filled and starts the next one. An empty section is not appended,
      // so leading, doubled or trailing separators draw nothing: A, separator, separator, B gives
      // the two sections A and B.
      auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
      };
      for (const auto& e : sub.entries) {
        if (e.kind == MenuEntry::Kind::Separator) {
          flush();
          continue;
        }
        std::string id(e.id);
        // The program's items keep the title of the menu model; standard ones take theirs from
        // standard_title, where null leaves the entry out.
        const char* title = e.kind == MenuEntry::Kind::Item ? nullptr : standard_title(id);
        if (e.kind == MenuEntry::Kind::Standard && !title) continue;  // not offered on this system
        std::string label = title ? title : std::string(e.title);
        GMenuItem* mi = g_menu_item_new(label.c_str(), nullptr);
        // Menus address the application's actions with the prefix app., while the actions
        // themselves are registered without it.
        g_menu_item_set_action_and_target_value(mi, e.kind == MenuEntry::Kind::Item ? "app.menu-item" : "app.standard",
                                                g_variant_new_string(id.c_str()));
        if (std::string accel = accel_text(e.shortcut); !accel.empty())
          g_menu_item_set_attribute(mi, "accel", "s", accel.c_str());  // shown only: the page takes the keys
        g_menu_append_item(section, mi);
        g_object_unref(mi);
      }
      flush();
      // flush leaves a fresh section behind, so the last one, still empty, is released here.
      g_object_unref(section);
      std::string title(sub.title);
      g_menu_append_submenu(bar, title.c_str(), G_MENU_MODEL(menu));
      g_object_unref(menu);
    }
    // The reference from g_menu_new passes to this field, and the destructor releases it.
    menu = G_MENU_MODEL(bar);
  }

  // "CmdOrCtrl+Shift+N" as GTK writes an accelerator: "<Control><Shift>n".
  static std::string accel_text(std::string_view shortcut) {
    if (shortcut.empty()) return {};
    std::string out;
    std::string_view rest = shortcut;
    // The modifiers are taken off in this one order: Shift+CmdOrCtrl+N would leave CmdOrCtrl+N as
    // the key and so give no text.
    for (auto [prefix, mod] : {std::pair{"CmdOrCtrl+", "<Control>"}, std::pair{"Shift+", "<Shift>"}})
      if (rest.starts_with(prefix)) {
        out += mod;
        rest.remove_prefix(std::string_view(prefix).size());
      }
    std::string key(rest);
    // Only a single character is accepted as the key. A comma gets the key name comma; F5 is two
    // characters long, so the result is empty and the menu shows no shortcut.
    guint keyval = key.size() == 1 ? gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0]))) : 0;
    const char* name = keyval ? gdk_keyval_name(keyval) : nullptr;
    return name ? out + name : std::string();
  }

  // Doubles as the list of standard items offered here: a title added to it needs a matching
  // branch in run_standard.
  static const char* standard_title(std::string_view id) {
    if (id == "about") return "About";
    if (id == "hide") return "Hide";
    if (id == "quit") return "Quit";
    if (id == "undo") return "Undo";
    if (id == "redo") return "Redo";
    if (id == "cut") return "Cut";
    if (id == "copy") return "Copy";
    if (id == "paste") return "Paste";
    if (id == "select_all") return "Select All";
    if (id == "minimize") return "Minimize";
    if (id == "fullscreen") return "Toggle Full Screen";
    return nullptr;  // services, hide others, show all: not on this system
  }

  // Null when no window of this application is active; run_standard then drops the commands that
  // need one.
  Window* active_window() {
    for (auto& [label, w] : windows)
      if (gtk_window_is_active(GTK_WINDOW(w->widget))) return w.get();
    return nullptr;
  }

  // Reached from the menu's action and from a page's shortcut request. The first three ids concern
  // the application and work with no active window; the others act on the active one, and an
  // unknown id does nothing.
  void run_standard(std::string_view id) {
    if (id == "quit") return quit();
    if (id == "hide") return self->hide_application();
    if (id == "about") return show_about();
    Window* w = active_window();
    if (!w) return;
    if (id == "minimize") return gtk_window_iconify(GTK_WINDOW(w->widget));
    if (id == "fullscreen") {
      // Toggles by the state that on_window_state last recorded.
      if (w->fullscreen) gtk_window_unfullscreen(GTK_WINDOW(w->widget));
      else gtk_window_fullscreen(GTK_WINDOW(w->widget));
      return;
    }
    const char* command = id == "undo"         ? WEBKIT_EDITING_COMMAND_UNDO
                          : id == "redo"       ? WEBKIT_EDITING_COMMAND_REDO
                          : id == "cut"        ? WEBKIT_EDITING_COMMAND_CUT
                          : id == "copy"       ? WEBKIT_EDITING_COMMAND_COPY
                          : id == "paste"      ? WEBKIT_EDITING_COMMAND_PASTE
                          : id == "select_all" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                                               : nullptr;
    if (command) webkit_web_view_execute_editing_command(w->view, command);
  }

  void show_about() {
    const AboutInfo& about = opt.about;
    // GTK reads the authors up to a null pointer. The entries borrow the strings held in
    // opt.about.
    std::vector<const char*> authors;
    for (const auto& a : about.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    gtk_show_about_dialog(nullptr, "program-name", about.name.c_str(), "version", about.version.c_str(), "copyright",
                          about.copyright.empty() ? nullptr : about.copyright.c_str(), "authors",
                          about.authors.empty() ? nullptr : authors.data(), nullptr);
  }

  // Quit: every window goes as a destroyed one does (its watchers with it),
  // the program stops what outlives windows, and the loop ends.
  void quit() {
    // Destroying a widget runs on_destroy, which erases from windows, so the widgets are collected
    // first; otherwise the loop would walk a map that changes under it. State is saved here
    // because gtk_widget_destroy does not pass through on_delete.
    std::vector<GtkWidget*> widgets;
    for (auto& [label, w] : windows) {
      save_state(*w);
      widgets.push_back(w->widget);
    }
    for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);
    if (opt.quit) opt.quit(self->shared_from_this());
    logging::debug(log_target::kWebview, "quitting");
    g_application_quit(G_APPLICATION(app));
  }

  // Returns an empty string on success. The hold is taken only then and has no matching release,
  // since g_application_quit ends the loop in spite of it.
  std::string run_setup() {
    // Set first, so a later command line does not run setup a second time.
    started = true;
    std::string error = opt.setup ? opt.setup(self->shared_from_this()) : std::string();
    // The application lives on with every window hidden, until it is quit.
    if (error.empty()) g_application_hold(G_APPLICATION(app));
    return error;
  }

  // Answers requests for app URLs from the asset map. With no map, a foreign URL, an unknown path
  // or an exception, served stays empty and the request ends as not found. Each path must finish
  // the request, or the page would go on waiting for it.
  static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedAsset> served;
    if (impl->opt.assets && uri && is_app_url(uri)) {
      // An exception must not travel through WebKit's C frames, so it ends here as a log line and
      // a not found answer.
      try {
        served = serve_asset(*impl->opt.assets, webkit_uri_scheme_request_get_path(request));
      } catch (const std::exception& e) {
        logging::error(log_target::kWebview, "{}", e.what());
      }
    }
    if (!served) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The body moves to the heap before its address is taken: a short string keeps its characters
    // inside the object, so a later move would leave the bytes pointing at the old place. The
    // GBytes deletes it with its last reference.
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    std::string type(served->content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Setting the headers replaces the content type: it goes into the map too.
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    // Only documents carry the policy; scripts, styles and images fall under that of the page that
    // loads them.
    if (served->html) soup_message_headers_replace(headers, "Content-Security-Policy", impl->csp.c_str());
    // The response takes over the header map, so it is not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds the stream and the stream holds the bytes, so the local references can go
    // while WebKit is still reading.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // The page's promise is answered at once with true or a refusal; the command's own result comes
  // later through the outbox under call.id. Returning TRUE tells WebKit that the reply has been
  // dealt with.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* impl = w->shell;
    char* text = jsc_value_to_json(value, 0);
    std::string message = text ? text : "";
    g_free(text);
    // The page's address is asked of the view and not taken from the message, so a page cannot
    // state its own origin.
    const char* page = webkit_web_view_get_uri(w->view);
    // A request for a standard item goes to a check of its own, because it carries no command and
    // no call id.
    if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "standard"))
      return impl->on_standard_request(*w, message, page ? page : "", jsc_value_get_context(value), reply);
    CheckedMessage checked = check_page_message(message, impl->key, page ? page : "", impl->origin);
    if (!checked.call) {
      logging::warn(log_target::kWebview, "window {}: {}", w->label, checked.refusal);
      webkit_script_message_reply_return_error_message(reply, checked.refusal.c_str());
      return TRUE;
    }
    JSCValue* ack = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
    webkit_script_message_reply_return_value(reply, ack);
    g_object_unref(ack);

    PageCall& call = *checked.call;
    // The responder notes the generation of this moment. on_load_changed advances it when a new
    // document commits, so a late answer can be told from one for the page now shown.
    Resolver resolver(call.command, std::make_shared<OutboxResponder>(w->outbox, call.id, w->outbox->generation()));
    if (is_facility_command(call.command)) {
      impl->run_facility(*w, call, resolver);
      return TRUE;
    }
    // call.args and resolver are moved from here on and must not be used again.
    Invoke inv{call.command, std::move(call.args), w->label, std::move(resolver), impl->self->shared_from_this(), {}};
    if (impl->opt.invoke) impl->opt.invoke(std::move(inv));
    return TRUE;
  }

  // A shortcut of a standard item that the page left alone: performed once
  // the page's message has been answered (Quit destroys the sender).
  gboolean on_standard_request(const Window& w, const std::string& message, std::string_view page, JSCContext* js,
                               WebKitScriptMessageReply* reply) {
    // Three things must hold: the text parses, the view's page belongs to origin, and
    // standard_item_request finds an id under this key. If one fails, id stays empty and the page
    // gets the same short refusal whichever it was.
    boost::system::error_code ec;
    json::value v = read_json(message, ec);
    std::optional<std::string> id;
    if (!ec && is_url_of(origin, page)) id = standard_item_request(v, key);
    if (!id) {
      logging::warn(log_target::kWebview, "window {}: a request for a standard menu item was refused", w.label);
      webkit_script_message_reply_return_error_message(reply, "refused");
      return TRUE;
    }
    JSCValue* ack = jsc_value_new_boolean(js, TRUE);
    webkit_script_message_reply_return_value(reply, ack);
    g_object_unref(ack);
    // id is copied into the closure, since that runs after this frame is gone.
    later_on_main([this, id = *id] { run_standard(id); });
    return TRUE;
  }

  // The facilities that pages may call: the permission check first, then the
  // shell's own facilities, then the display-free ones of the program.
  void run_facility(const Window& w, PageCall& call, const Resolver& resolver) {
    // The origin of the page was checked with the message: it is one of ours.
    if (std::string refusal = check_facility_call(call.command, w.label, true); !refusal.empty()) {
      resolver.reject_text(refusal);
      return;
    }
    // Log lines end here and are not passed to the program. A message that is missing or not a
    // string is logged as empty text, and the call resolves even when its level is switched off.
    if (call.command == "plugin:log|log") {
      const json::object& args = call.args.get_object();
      const json::value* message = args.if_contains("message");
      logging::Level level = level_from_page(args.contains("level") ? args.at("level") : json::value());
      if (logging::enabled(level))
        logging::write(level, "webview", message && message->is_string() ? logging::escape_controls(message->get_string())
                                                                          : std::string());
      resolver.resolve(nullptr);
      return;
    }
    // resolver is copied, not moved: if the program does not take the command, the refusal below
    // still needs it.
    Invoke inv{call.command, std::move(call.args), w.label, resolver, self->shared_from_this(), {}};
    if (opt.facility && opt.facility(inv)) return;
    resolver.reject_text(fmt::format("{} is not supported", call.command));
  }

  // TRUE means the decision was made here, FALSE leaves it to WebKit. Requests for a new window
  // are dropped, navigation is let through only within origin, and other decisions, such as those
  // on responses, keep WebKit's default.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    Impl* impl = static_cast<Window*>(data)->shell;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_url_of(impl->origin, uri)) return FALSE;
    logging::debug(log_target::kWebview, "navigation to {} blocked", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A load that starts clears loaded, so is_loaded turns false during a reload. Commit is the
  // moment the new document replaces the old one, so calls from then on belong to a new outbox
  // generation.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (event == WEBKIT_LOAD_STARTED) w->loaded = false;
    if (event == WEBKIT_LOAD_COMMITTED) w->outbox->next_generation();
    if (event == WEBKIT_LOAD_FINISHED) {
      w->loaded = true;
      logging::debug(log_target::kWebview, "window {} loaded", w->label);
    }
  }

  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* w = static_cast<Window*>(data);
    logging::error(log_target::kWebview, "the web process of window {} ended ({})", w->label, static_cast<int>(reason));
  }

  // on_configure relies on these flags to tell an ordinary size from a maximized one. FALSE lets
  // GTK go on handling the event.
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    w->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    w->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    return FALSE;
  }

  // Records the geometry to come back to: a window of 1200 by 800 that is then maximized keeps
  // 1200 by 800 in normal. save_state calls this directly with a null event, so the event must
  // stay unread.
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (w->fullscreen || w->maximized) return FALSE;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    w->normal.width = width;
    w->normal.height = height;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    w->normal.x = x;
    w->normal.y = y;
    return FALSE;
  }

  // Does nothing without a state file. The whole map is written each time, so windows that are not
  // open now keep their entries.
  void save_state(Window& w) {
    if (opt.window_state_file.empty()) return;
    if (!w.fullscreen && !w.maximized) on_configure(w.widget, nullptr, &w);
    // No ordinary size has been recorded, as can happen when a window was maximized from the
    // start; its earlier entry then stays as it was.
    if (w.normal.width <= 0) return;
    WindowState st = w.normal;
    st.maximized = w.maximized;
    st.fullscreen = w.fullscreen;
    st.seen = seen_stamp(std::chrono::system_clock::now());
    saved[w.label] = st;
    write_window_states(opt.window_state_file, saved);
  }

  // The close button and request_close arrive here. State is saved before the program hears of the
  // request, while the window still has its geometry. TRUE stops GTK from destroying the window;
  // FALSE leads on to on_destroy.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* impl = w->shell;
    impl->save_state(*w);
    WindowEvent event{WindowEvent::Kind::CloseRequested, w->label, false};
    if (impl->opt.window_event) impl->opt.window_event(impl->self->shared_from_this(), event);
    return event.prevent_close ? TRUE : FALSE;
  }

  // Closes the outbox first, so nothing more is delivered to a view that is going away, then takes
  // the record out of both collections. The program is told last, when the label is no longer
  // found and can be used for a new window.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* impl = w->shell;
    std::string label = w->label;
    w->outbox->close();
    // The view and its content manager can outlast the window widget if something else holds a
    // reference, and their handlers carry w.
    g_signal_handlers_disconnect_by_data(w->content, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    impl->outboxes.remove(label);
    // owned keeps the record alive until this function returns, so w stays valid while its map
    // entry is erased.
    auto owned = std::move(impl->windows[label]);
    impl->windows.erase(label);
    logging::debug(log_target::kWebview, "window {} destroyed", label);
    WindowEvent event{WindowEvent::Kind::Destroyed, label, false};
    if (impl->opt.window_event) impl->opt.window_event(impl->self->shared_from_this(), event);
  }

  // Returns an empty string on success, otherwise the reason. The order counts: the script, the
  // handlers and the map entry are in place before the window is shown, and loading comes last, so
  // the page's first message finds everything ready.
  std::string build(const WindowSpec& spec) {
    if (!app || !context) return "the application is not running";
    if (find(spec.label)) return fmt::format("a window labelled {} already exists", spec.label);

    auto w = std::make_unique<Window>();
    w->shell = this;
    w->label = spec.label;
    w->outbox = std::make_shared<Outbox>(spec.label);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::tessaryn", G_CALLBACK(&Impl::on_script_message),
                     w.get());
    std::string script = bridge_script(key, spec.label);
    // Patterns name no port; the origin check of every message does.
    std::string pattern = origin;
    // Cuts the port off. For http and a four letter host, the scheme's colon is at 4 and the
    // port's at 11; 11 is greater than 4 + 2, so the text ends before it. With no port the last
    // colon is the scheme's own, 4 is not greater than 6, and nothing is cut.
    if (auto colon = pattern.rfind(':'); colon != std::string::npos && colon > pattern.find("://") + 2)
      pattern.resize(colon);
    pattern += "/*";
    // Only pages that match get the bridge, and the key with it.
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, opt.developer_extras);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (software_rendering)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Every window's page runs in one web process: a new view is related to
    // one that is open.
    WebKitWebView* related = windows.empty() ? nullptr : windows.begin()->second->view;
    GtkWidget* view = GTK_WIDGET(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                        content, "settings", settings, "related-view", related, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                        content, "settings", settings, nullptr));
    // The view has taken references of its own to both objects.
    g_object_unref(content);
    g_object_unref(settings);
    w->view = WEBKIT_WEB_VIEW(view);
    w->content = content;
    w->outbox->attach(w->view);
    GdkRGBA dark{0x1f / 255.0, 0x20 / 255.0, 0x23 / 255.0, 1.0};
    // Seen until the page first paints, in place of WebKit's white.
    webkit_web_view_set_background_color(w->view, &dark);

    GtkWidget* window = gtk_application_window_new(app);
    w->widget = window;
    // A header bar holds the application menu; the window's size stays the
    // page's, as the saved sizes are.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    w->menu_button = gtk_menu_button_new();
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(w->menu_button), menu);
    // open_application_menu depends on this: gtk_menu_button_get_popup gives a menu only when no
    // popover is used.
    gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(w->menu_button), FALSE);
    gtk_button_set_image(GTK_BUTTON(w->menu_button), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_tooltip_text(w->menu_button, "Menu");
    // The keys stay with the page, where the shortcuts are taken.
    gtk_widget_set_focus_on_click(w->menu_button, FALSE);
    gtk_widget_set_can_focus(w->menu_button, FALSE);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), w->menu_button);
    gtk_widget_show_all(bar);
    gtk_window_set_titlebar(GTK_WINDOW(window), bar);
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    int width = spec.width, height = spec.height;
    const WindowState* restored = nullptr;
    if (auto it = saved.find(spec.label); it != saved.end()) restored = &it->second;
    // A saved size takes the place of the one in the spec.
    if (restored) {
      width = restored->width;
      height = restored->height;
    }
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    apply_window_spec(GTK_WINDOW(window), spec);
    // A position needs both coordinates: a saved x without a y falls through to the spec's pair,
    // and without that to the center.
    if (restored && restored->x && restored->y) gtk_window_move(GTK_WINDOW(window), *restored->x, *restored->y);
    else if (spec.x && spec.y) gtk_window_move(GTK_WINDOW(window), *spec.x, *spec.y);
    else gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_grab_focus(view);

    // The address stays good after the move into the map below, since only the unique_ptr moves
    // and not the record.
    Window* raw = w.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::on_load_changed), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Impl::on_process_terminated), raw);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&Impl::on_window_state), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(&Impl::on_configure), raw);
    g_signal_connect(window, "delete-event", G_CALLBACK(&Impl::on_delete), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(&Impl::on_destroy), raw);

    outboxes.add(spec.label, w->outbox);
    windows.emplace(spec.label, std::move(w));

    // Asked for once window-state-event is connected, so on_window_state records the change. The
    // default size set above is what the window has to return to afterwards.
    if (restored && restored->maximized) gtk_window_maximize(GTK_WINDOW(window));
    if ((restored && restored->fullscreen) || spec.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    // A window built hidden still gets its view shown, so that showing the window alone, as
    // show_all_windows does, is enough later.
    if (spec.visible) gtk_widget_show_all(window);
    else gtk_widget_show(view);

    // origin has no slash at its end, so exactly one is put in where the path lacks it: home and
    // /home lead to the same address, and an empty path to the root.
    std::string url = origin;
    if (!spec.path.starts_with('/')) url += '/';
    url += spec.path;
    webkit_web_view_load_uri(raw->view, url.c_str());
    logging::debug(log_target::kWebview, "window {} opened at {}", spec.label, url);
    return {};
  }

  // Run for a later launch. It brings back what hide_application hid, and also shows windows that
  // were built invisible.
  void show_all_windows() {
    for (auto& [label, w] : windows) gtk_widget_show(w->widget);
  }
};

GtkShell::GtkShell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->opt = std::move(options);
  // With no connect sources the policy says 'none': the bridge talks through WebKit's message
  // handler and needs no endpoint.
  impl_->csp = content_security_policy(impl_->opt.script_hashes, "");
  // A development URL takes the place of the application's own origin. Slashes at its end are
  // removed, since build puts in the one before the path.
  impl_->origin = impl_->opt.dev_url.empty() ? std::string(kAppOrigin) : impl_->opt.dev_url;
  while (impl_->origin.ends_with('/')) impl_->origin.pop_back();
}

// Both are null if neither run nor start was called.
GtkShell::~GtkShell() {
  if (impl_->menu) g_object_unref(impl_->menu);
  if (impl_->app) g_object_unref(impl_->app);
}

// Shells live in a shared_ptr because their callbacks use shared_from_this, which throws for an
// object held in another way.
std::shared_ptr<GtkShell> GtkShell::create(ShellOptions options) {
  return std::shared_ptr<GtkShell>(new GtkShell(std::move(options)));
}

// GApplication keeps one primary instance: a second process sends its command line there and ends.
// startup fires in the primary only, ahead of its first command line. Returns an error text, or an
// empty string after a normal end.
std::string GtkShell::run(int argc, char** argv) {
  Impl* impl = impl_.get();
  impl->app = gtk_application_new(impl->opt.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(impl->app, "startup", G_CALLBACK(+[](GApplication*, gpointer p) {
                     static_cast<Impl*>(p)->on_startup();
                   }),
                   impl);
  g_signal_connect(impl->app, "command-line",
                   G_CALLBACK(+[](GApplication* app, GApplicationCommandLine* line, gpointer p) -> int {
                     auto* impl = static_cast<Impl*>(p);
                     // The first command line belongs to this process and leads to setup; its
                     // arguments do not reach second_launch. If setup fails, the loop is told to
                     // quit and run picks up the error.
                     if (!impl->started) {
                       impl->setup_error = impl->run_setup();
                       if (!impl->setup_error.empty()) g_application_quit(app);
                       return 0;
                     }
                     int n = 0;
                     gchar** args = g_application_command_line_get_arguments(line, &n);
                     std::vector<std::string> list(args, args + n);
                     g_strfreev(args);
                     impl->show_all_windows();
                     if (impl->opt.second_launch) impl->opt.second_launch(impl->self->shared_from_this(), list);
                     return 0;
                   }),
                   impl);
  // A termination request quits as the menu's Quit does: window state saved,
  // windows destroyed, watchers and forwards stopped.
  guint on_term = g_unix_signal_add(SIGTERM, +[](gpointer p) -> gboolean {
    auto* impl = static_cast<Impl*>(p);
    logging::info(log_target::kWebview, "asked to terminate");
    impl->quit();
    // The source stays installed, so its id is still valid for g_source_remove after the loop.
    return G_SOURCE_CONTINUE;
  }, impl);
  int status = g_application_run(G_APPLICATION(impl->app), argc, argv);
  g_source_remove(on_term);
  // Looked at before the status, because the handler returns 0 even when setup has failed.
  if (!impl->setup_error.empty()) return impl->setup_error;
  if (status != 0) return fmt::format("the event loop ended with status {}", status);
  return {};
}

// Brings the application up without entering its loop, which the caller has to turn, for instance
// with pump_until. No startup handler is connected here, so on_startup is called directly once
// registration has made GTK ready. NON_UNIQUE keeps it apart from an instance already running.
std::string GtkShell::start() {
  Impl* impl = impl_.get();
  impl->app = gtk_application_new(impl->opt.application_id.c_str(), G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(impl->app), nullptr, &error)) {
    std::string text = error ? error->message : "registration failed";
    if (error) g_error_free(error);
    return text;
  }
  impl->on_startup();
  return impl->run_setup();
}

// Turns the main loop until done holds or limit has passed, and asks done once more at the end, so
// a condition met on the last turn still counts. Other handlers run inside this call and may
// change the shell's state.
bool GtkShell::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool expired = false;
  // The loop below blocks while nothing happens; this timer makes sure that it wakes at the limit.
  guint timer = g_timeout_add(static_cast<guint>(limit.count()), +[](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has removed itself. One still pending points at the local flag and must go
  // before this returns.
  if (!expired) g_source_remove(timer);
  return done();
}

// Runs script as the body of an async function, so it has to return its value, which comes back as
// JSON text; a value with no JSON form gives null. The optional is empty for an unknown window, a
// script error or a timeout.
std::optional<std::string> GtkShell::evaluate(std::string_view label, std::string_view script,
                                              std::chrono::milliseconds limit) {
  Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  // Answered late, after the caller gave up on it, the result is the
  // callback's to free.
  struct Result {
    bool done = false;
    bool abandoned = false;
    std::optional<std::string> value;
  };
  auto* result = new Result();
  webkit_web_view_call_async_javascript_function(
      w->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer p) {
        auto* r = static_cast<Result*>(p);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (v) {
          char* json = jsc_value_to_json(v, 0);
          r->value = json ? std::string(json) : std::string("null");
          g_free(json);
          g_object_unref(v);
        }
        if (error) g_error_free(error);
        if (r->abandoned) delete r;
        else r->done = true;
      },
      result);
  bool finished = pump_until([&] { return result->done; }, limit);
  // Taken out before result is deleted or left to the callback.
  std::optional<std::string> value = result->value;
  if (finished) delete result;
  else result->abandoned = true;
  return value;
}

// Waits until the window's frame clock has finished the given number of paints. False when the
// label is unknown, the window has no clock because it is not realized, or the limit runs out.
bool GtkShell::wait_for_frames(std::string_view label, int frames, std::chrono::milliseconds limit) {
  Window* w = impl_->find(label);
  if (!w) return false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w->widget);
  if (!clock) return false;
  int painted = 0;
  gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                                 ++*static_cast<int*>(p);
                               }),
                               &painted);
  bool ok = pump_until(
      [&] {
        // An unchanged window paints nothing, so each test asks for another draw until enough are
        // counted: for 2 frames painted goes 0, 1, 2.
        if (painted < frames) gtk_widget_queue_draw(w->widget);
        return painted >= frames;
      },
      limit);
  // The handler writes to the local counter, so it must be cut before returning, after a timeout
  // as well.
  g_signal_handler_disconnect(clock, id);
  return ok;
}

// Takes the way of the close button through on_delete, so the program can still prevent it.
void GtkShell::request_close(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_window_close(GTK_WINDOW(w->widget));
}

bool GtkShell::is_loaded(std::string_view label) {
  Window* w = impl_->find(label);
  return w && w->loaded;
}

bool GtkShell::is_visible(std::string_view label) {
  Window* w = impl_->find(label);
  return w && gtk_widget_get_visible(w->widget);
}

// The X11 id, or 0 when the label is unknown, the window is not realized or the display is of
// another kind, such as Wayland.
unsigned long GtkShell::native_window_id(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return 0;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(w->widget);
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return GDK_WINDOW_XID(gdk);
#endif
  return 0;
}

// Clicks the menu button as a user would and tells whether the popup came up. submenu counts from
// 0 in the order of application_menu and is opened too; an index past the end gives false.
bool GtkShell::open_application_menu(std::string_view label, std::optional<std::size_t> submenu) {
  Window* w = impl_->find(label);
  if (!w) return false;
  gtk_button_clicked(GTK_BUTTON(w->menu_button));
  GtkMenu* popup = gtk_menu_button_get_popup(GTK_MENU_BUTTON(w->menu_button));
  if (!popup || !gtk_widget_get_mapped(GTK_WIDGET(popup))) return false;
  if (!submenu) return true;
  GList* items = gtk_container_get_children(GTK_CONTAINER(popup));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<guint>(*submenu)));
  // Frees the list only; the menu items belong to the popup.
  g_list_free(items);
  if (!item) return false;
  gtk_menu_shell_select_item(GTK_MENU_SHELL(popup), item);
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
  // GTK may open a selected submenu after a delay, so the loop is turned for up to five seconds.
  return sub && pump_until([&] { return gtk_widget_get_mapped(sub); }, std::chrono::seconds(5));
}

// Takes the same path as a click in the menu; standard picks which of the two actions receives the
// id.
void GtkShell::activate_menu_item(std::string_view id, bool standard) {
  g_action_group_activate_action(G_ACTION_GROUP(impl_->app), standard ? "standard" : "menu-item",
                                 g_variant_new_string(std::string(id).c_str()));
}

void GtkShell::emit_all(std::string_view event, json::value payload) {
  impl_->outboxes.emit_all(event, payload);
}

void GtkShell::emit_to(std::string_view label, std::string_view event, json::value payload) {
  impl_->outboxes.emit_to(label, event, std::move(payload));
}

ChannelPtr GtkShell::channel(std::string_view window_label, std::uint64_t id) {
  return impl_->outboxes.channel(window_label, id);
}

// On the main thread fn has run when this returns; from another thread it is queued and the caller
// does not wait.
void GtkShell::run_on_main(std::function<void()> fn) {
  if (std::this_thread::get_id() == impl_->main_thread) {
    fn();
    return;
  }
  later_on_main(std::move(fn));
}

std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> out;
  for (auto& [label, w] : impl_->windows) out.push_back(label);
  return out;
}

std::string GtkShell::build_window(const WindowSpec& spec) { return impl_->build(spec); }

std::optional<std::string> GtkShell::focused_window() {
  for (auto& [label, w] : impl_->windows)
    if (gtk_window_is_active(GTK_WINDOW(w->widget))) return label;
  return std::nullopt;
}

bool GtkShell::is_fullscreen(std::string_view label) {
  Window* w = impl_->find(label);
  return w && w->fullscreen;
}

// This only asks: is_fullscreen changes when the window-state event arrives.
void GtkShell::leave_fullscreen(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_window_unfullscreen(GTK_WINDOW(w->widget));
}

void GtkShell::set_inner_size(std::string_view label, int width, int height) {
  if (Window* w = impl_->find(label)) gtk_window_resize(GTK_WINDOW(w->widget), width, height);
}

// Centers within the monitor's work area, which leaves out panels. A window that is not realized
// yet uses the primary monitor, and with no monitor nothing happens.
void GtkShell::center(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return;
  GdkDisplay* display = gtk_widget_get_display(w->widget);
  GdkWindow* gdk = gtk_widget_get_window(w->widget);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->widget), &width, &height);
  // A window 800 wide in an area that starts at 1920 and is 1280 wide goes to 1920 + (1280 - 800)
  // / 2 = 2160.
  gtk_window_move(GTK_WINDOW(w->widget), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// State is saved before each window is hidden, while its geometry can still be read. The windows
// stay in the map with their pages, ready for show_all_windows.
void GtkShell::hide_application() {
  for (auto& [label, w] : impl_->windows) {
    impl_->save_state(*w);
    gtk_widget_hide(w->widget);
  }
}

std::size_t GtkShell::terminal_output_limit() { return timings().terminal_window_output_limit; }

std::string GtkShell::webview_version() {
  return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

// Returns at once; done runs later from the main loop, with the chosen paths or with an empty
// optional when the user cancels. An unknown label gives a dialog without a parent.
void GtkShell::file_dialog(std::string_view label, const DialogRequest& request, DialogDone done) {
  Window* w = impl_->find(label);
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), w ? GTK_WINDOW(w->widget) : nullptr, action, nullptr,
      nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, request.multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (!request.default_path.empty()) {
    // An absolute path preselects that file. Another text can only suggest a name, which GTK takes
    // when saving, so it has no effect when opening.
    if (request.default_path.starts_with('/')) gtk_file_chooser_set_filename(fc, request.default_path.c_str());
    else if (request.save) gtk_file_chooser_set_current_name(fc, request.default_path.c_str());
  }
  // Owned by the response handler, which frees it after its one answer.
  auto* pending = new DialogDone(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
                     std::unique_ptr<DialogDone> done(static_cast<DialogDone*>(p));
                     std::optional<std::vector<std::string>> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       paths.emplace();
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         paths->emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     (*done)(std::move(paths), "");
                     // Gives up the reference that gtk_file_chooser_native_new returned, once the
                     // paths have been read and passed on.
                     g_object_unref(dialog);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Can be called from another thread. The request is copied into the closure because the caller's
// may be gone when it runs. The focused window becomes the parent; with none the dialog stands
// alone.
void GtkShell::message_dialog(const MessageRequest& request, MessageDone done) {
  run_on_main([this, request, done = std::move(done)] {
    auto focused = focused_window();
    Window* w = focused ? impl_->find(*focused) : nullptr;
    auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    // The texts are passed as arguments of a fixed format, so a percent sign in them is printed as
    // it is.
    GtkWidget* dialog = gtk_message_dialog_new(w ? GTK_WINDOW(w->widget) : nullptr, flags, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
    // The cancelling button on the left, the confirming one on the right; each
    // answers with its index.
    for (std::size_t i = request.buttons.size(); i-- > 0;)
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].c_str(), static_cast<gint>(i));
    // With the buttons Yes and No, the loop adds No with response 1 and then Yes with response 0.
    // Response 0 is the default, so Enter picks the first button of the request.
    if (!request.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    struct Pending {
      std::vector<std::string> buttons;
      MessageDone done;
    };
    // Copied, since the closure and what it holds may be gone when the user answers.
    auto* pending = new Pending{request.buttons, done};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                       std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
                       std::optional<std::string> label;
                       // Closing the dialog without a button gives a negative GTK response, so
                       // label stays empty and done learns that nothing was chosen.
                       if (response >= 0 && static_cast<std::size_t>(response) < pending->buttons.size())
                         label = pending->buttons[static_cast<std::size_t>(response)];
                       // The dialog goes before done runs, so it is off the screen when the
                       // program acts on the answer.
                       gtk_widget_destroy(GTK_WIDGET(d));
                       pending->done(std::move(label));
                     }),
                     pending);
    gtk_widget_show_all(dialog);
  });
}

// Waits for the clipboard's owner with the main loop turning, so other handlers can run inside
// this call. The optional is empty when no text is to be had.
std::optional<std::string> GtkShell::clipboard_text() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

bool GtkShell::set_clipboard_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Offers the text to a clipboard manager, where there is one, so that it can outlast this
  // process.
  gtk_clipboard_store(clipboard);
  return true;
}

namespace {
// The window operations below report by string: this text for an unknown label, an empty one for
// success.
std::string no_window(std::string_view label) { return fmt::format("window {} not found", label); }
}  // namespace

std::string GtkShell::read_window(std::string_view label, WindowInfo& out) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  read_window_info(w->widget, out);
  return {};
}

std::string GtkShell::window_action(std::string_view label, WindowAction action) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  apply_window_action(w->widget, action);
  return {};
}

std::string GtkShell::set_window_title(std::string_view label, std::string_view title) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_set_title(GTK_WINDOW(w->widget), std::string(title).c_str());
  return {};
}

std::string GtkShell::set_window_theme(std::string_view label, WindowTheme theme) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  apply_window_theme(w->widget, theme);
  return {};
}

// An empty label is allowed and passes no window on; any other must name an open window.
std::string GtkShell::read_screen(std::string_view label, ScreenInfo& out) {
  Window* w = label.empty() ? nullptr : impl_->find(label);
  if (!label.empty() && !w) return no_window(label);
  read_screen_info(w ? w->widget : nullptr, out);
  return {};
}

// The temporary shared pointer lives until run returns, so the shell exists for the whole of the
// loop.
std::string run_gtk_shell(ShellOptions options, int argc, char** argv) {
  return GtkShell::create(std::move(options))->run(argc, argv);
}

}  // namespace tessaryn::webview::gtk
