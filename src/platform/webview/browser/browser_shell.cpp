/*
 * Runs the application's windows as pages in browser tabs, from a local HTTP and WebSocket server
 * on one io_context. A page loads through http(), and its socket is bound to a Window by
 * upgrade(); on_page_message() then routes each message to a quit, a size report, a facility or
 * the application's invoke handler. Answers return through the window's Outbox, which drains on
 * the same loop. The window table belongs to that loop and has no lock, while the clipboard and
 * the outbox's socket pointer have mutexes. start() must succeed before the loop runs; stop() ends
 * it.
 */
#include "platform/webview/browser/browser_shell.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"
#include "platform/net/local_server.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/browser/page_script.hpp"
#include "platform/webview/csp.hpp"
#include "platform/webview/outbox.hpp"
#include "platform/webview/permissions.hpp"

namespace tessaryn::webview::browser {

namespace asio = boost::asio;

namespace {

bool label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The shape of the labels the application gives its windows: "main", or
// "main-" and 12 letters and digits.
bool generated_label(std::string_view label) {
  if (label == "main") return true;
  // 17 is the 5 characters of "main-" and 12 more, so "main-a1b2c3d4e5f6" passes.
  if (label.size() != 17 || !label.starts_with("main-")) return false;
  for (char c : label.substr(5))
    if (!label_char(c) || c == '-' || c == '_') return false;
  return true;
}

// The value of one query parameter (the transport's own parameters hold
// plain letters, digits and dashes only; anything else is no value).
std::optional<std::string> query_value(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    // The rest is cut off before the tests below, so that their continue still advances the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = part.find('=');
    // Without '=' eq is npos and the whole part is compared, so a bare name could match; the
    // second test skips it. In "/s?key&key=1f" the first part is passed over and "1f" is returned.
    if (part.substr(0, eq) != name || eq == std::string_view::npos) continue;
    std::string_view value = part.substr(eq + 1);
    // Nothing is percent-decoded: '%' is no label character, so an encoded value counts as none,
    // and the search does not go on to a second parameter of that name. An empty value comes back
    // as an empty string, not as nullopt.
    for (char c : value)
      if (!label_char(c)) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

logging::Level level_of(const json::value* v) {
  // A missing level, one that is not a string and an unknown name all end as Info.
  std::string_view s = v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
  if (s == "error") return logging::Level::Error;
  if (s == "warn") return logging::Level::Warn;
  if (s == "debug") return logging::Level::Debug;
  if (s == "trace") return logging::Level::Trace;
  return logging::Level::Info;
}

// One line on standard output, for whoever started the process.
void announce(const std::string& line) {
  // Text and line feed go out in one write, and the flush lets a reader at the other end of a pipe
  // see the line at once instead of when the buffer fills.
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A window's outbox sends each batch as one message on its page's socket,
// from the shell's loop; what the socket still has to send counts as waiting.
class Outbox : public PageOutbox {
 public:
  Outbox(std::string label, asio::any_io_executor main) : PageOutbox(std::move(label)), main_(std::move(main)) {}

  // The shell's loop only.
  void attach(std::shared_ptr<net::LocalSocket> socket) {
    // Called before the new socket becomes visible, and outside socket_m_: the overrides below
    // lock that mutex through socket(), and it cannot be locked twice by one thread.
    next_generation();
    std::lock_guard lk(socket_m_);
    socket_ = std::move(socket);
  }
  void detach() {
    std::lock_guard lk(socket_m_);
    socket_.reset();
  }
  // Hands out a copy of the pointer, so a caller can use the socket without the lock while
  // attach() or detach() replaces the member.
  std::shared_ptr<net::LocalSocket> socket() const {
    std::lock_guard lk(socket_m_);
    return socket_;
  }

 private:
  void schedule(std::chrono::milliseconds after) override {
    auto self = std::static_pointer_cast<Outbox>(shared_from_this());
    if (after.count() <= 0) {
      asio::post(main_, [self] { self->drain(); });
      return;
    }
    // The handler owns its timer: destroying the timer when this function returns would cancel the
    // wait. self likewise keeps the outbox alive until drain() has run.
    auto timer = std::make_shared<asio::steady_timer>(main_, after);
    timer->async_wait([self, timer](boost::system::error_code) { self->drain(); });
  }
  bool page_present() const override { return socket() != nullptr; }
  void deliver(std::string batch) override {
    // Without a socket the batch is dropped here.
    if (auto s = socket()) s->send(std::move(batch));
  }
  // A string answer leaves as a binary message: its head, a line feed, and
  // the string's bytes as they are (the page script reads it back).
  void deliver_string(std::string_view head, std::string text) override {
    auto s = socket();
    if (!s) return;
    std::string message;
    // Room for head, line feed and text at once, so a large answer is not copied again as the
    // message grows.
    message.reserve(head.size() + 1 + text.size());
    message.append(head).append("\n").append(text);
    text = {};
    s->send_binary(std::move(message));
  }
  std::size_t handed_unread() const override {
    auto s = socket();
    return s ? s->unsent_bytes() : 0;
  }

  asio::any_io_executor main_;
  mutable std::mutex socket_m_;
  std::shared_ptr<net::LocalSocket> socket_;
};

// A window is a page in a browser tab: its size and scale are what its page
// reported, its position is the origin.
struct Window {
  std::string label;
  // May hold a '#' of its own, which window_url() takes into account.
  std::string path;
  std::string title;
  double scale = 1;
  // The requested size until the page reports its own.
  int width = 0, height = 0;
  std::shared_ptr<Outbox> outbox;
  std::uint64_t connection = 0;  // of the page bound to it; 0 while none is
  // Set while a page that had connected is away; when it expires the window is destroyed.
  std::unique_ptr<asio::steady_timer> grace;
};
}  // namespace

bool wants_serve(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--serve") return true;
  return false;
}

std::optional<ServeSettings> parse_serve_args(const std::vector<std::string>& args, std::string& error) {
  ServeSettings s;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--test-controls") s.test_controls = true;
    if (args[i] != "--port") continue;
    // A "--port" at the very end gives an empty value, which the check below reports like any
    // other bad one.
    std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
    unsigned long port = 0;
    std::size_t used = 0;
    try {
      port = std::stoul(value, &used);
    } catch (const std::exception&) {
      // stoul throws when there are no digits or the number is too large; 0 never equals the size
      // of a non-empty value, so both end in the error below.
      used = 0;
    }
    // used catches trailing text as in "80x". The first character must be a digit because stoul
    // also takes blanks and signs: " 80" and "+80" would pass otherwise. The empty test comes
    // first, so value[0] is there when it is read. 0 is accepted.
    if (value.empty() || used != value.size() || port > 65535 || !std::isdigit(static_cast<unsigned char>(value[0]))) {
      error = fmt::format("--port needs a port number, not \"{}\"", value);
      return std::nullopt;
    }
    s.port = static_cast<std::uint16_t>(port);
    // Steps over the value, so that it is not read as an option itself.
    ++i;
  }
  return s;
}

struct BrowserShell::Impl {
  BrowserShell* self = nullptr;
  ShellOptions opt;
  ServeSettings settings;
  // Declared before the server, the windows and their timers, which use it, so that it is
  // destroyed after them.
  asio::io_context io;
  std::unique_ptr<net::LocalServer> server;
  // Made with the object, so invoke_key() is valid before start(); origin and csp stay empty until
  // the server has its port.
  std::string key = random_invoke_key();
  std::string origin;
  std::string csp;
  // Starts at 1 because 0 in Window::connection means that no page is bound.
  std::uint64_t next_connection = 1;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;  // the loop only
  PageOutboxes outboxes;
  // Without a display: the clipboard is this process's own, and file
  // dialogs answer from a queue that only the test-only control fills.
  std::mutex clipboard_m;
  // nullopt until a text is first set, which differs from an empty text.
  std::optional<std::string> clipboard;
  std::deque<json::value> dialog_answers;  // the loop only
  std::deque<std::string> message_answers;  // the loop only
  // Written by the setup task on the loop and returned by run() once the loop has ended.
  std::string setup_error;

  // shared_from_this() needs a shell already owned by a shared_ptr, as create() makes it.
  std::shared_ptr<BrowserShell> handle() { return self->shared_from_this(); }

  Window* find(std::string_view label) {
    // The Window is held by unique_ptr, so the pointer returned stays valid while other windows
    // come and go, until this one is destroyed.
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  std::string window_url(const Window& w) const {
    // Key and label travel in the fragment, which a browser does not send with its request. The
    // path "docs#a" gives "/docs#a&key=...&label=main" after the origin, and "/docs" gives
    // "/docs#key=...".
    std::string url = origin + (w.path.starts_with('/') ? "" : "/") + w.path;
    url += w.path.find('#') == std::string::npos ? '#' : '&';
    return url + "key=" + key + "&label=" + w.label;
  }

  Window& add_window(const WindowSpec& spec) {
    // The label must be free: emplace would leave an existing entry in place and the new Window
    // would die with w, leaving the returned reference dangling. Callers look it up first or draw
    // a random one.
    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->path = spec.path.empty() ? "/" : spec.path;
    w->title = spec.title;
    w->width = spec.width;
    w->height = spec.height;
    w->outbox = std::make_shared<Outbox>(spec.label, io.get_executor());
    outboxes.add(spec.label, w->outbox);
    Window& out = *w;
    windows.emplace(spec.label, std::move(w));
    return out;
  }

  // The window is gone for the application: its page is told to close, and
  // what it watched ends as for a destroyed desktop window.
  void destroy(std::string_view label) {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    // The window leaves the table before anything else happens, so the application's window_event
    // handler can no longer find it, and a second destroy() of the label does nothing. After the
    // erase the label is read from w, which owns its copy.
    std::unique_ptr<Window> w = std::move(it->second);
    windows.erase(it);
    outboxes.remove(w->label);
    // The page hears of it after what was already on its way; then its socket closes.
    w->outbox->push(w->outbox->generation(), json::object{{"kind", "close"}});
    asio::post(io, [outbox = w->outbox] {
      // Fetched before detach() clears it, because it still has to be closed at the end.
      auto socket = outbox->socket();
      outbox->close();
      outbox->detach();
      if (socket) socket->close();
    });
    logging::debug(log_target::kWebview, "window {} destroyed", w->label);
    WindowEvent event{WindowEvent::Kind::Destroyed, w->label, false};
    if (opt.window_event) opt.window_event(handle(), event);
  }

  // Quit: every window goes as a destroyed one does (its watchers with it),
  // the program stops what outlives windows, and the serving ends.
  void quit() {
    // The labels are copied first, since destroy() erases from the map this loop would be walking.
    std::vector<std::string> labels;
    for (const auto& [label, w] : windows) labels.push_back(label);
    for (const auto& label : labels) destroy(label);
    if (opt.quit) opt.quit(handle());
    logging::debug(log_target::kWebview, "quitting");
    // Comes last: destroy() has already posted the closing of each page, and stop() posts its own
    // work behind that, so the pages are dealt with before the loop ends.
    self->stop();
  }

  void set_title(Window& w, std::string title) {
    // Stored as well as sent, because read_window() answers from here and not from the page.
    w.title = std::move(title);
    w.outbox->push(w.outbox->generation(), json::object{{"kind", "title"}, {"value", w.title}});
  }

  // --- HTTP

  net::LocalResponse http(const net::LocalRequest& request) {
    net::LocalResponse res;
    // Set before any branch, so that errors and scripts carry these headers too.
    res.headers = {{"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"X-Frame-Options", "DENY"},
                   {"Referrer-Policy", "no-referrer"}};
    std::string_view path = path_of(request.target);
    bool reading = request.method == "GET" || request.method == "HEAD";
    // Tested before the method check, as it is the one POST accepted. With test controls off, the
    // same request falls through to the 405 below.
    if (path == kTestControlPath && settings.test_controls && request.method == "POST") {
      res.headers.emplace_back("Content-Type", "application/json");
      std::string error;
      json::value answer = test_control(request.body, error);
      // Any error of the control answers 403, an unknown control included, with its text in the
      // body.
      res.status = error.empty() ? 200 : 403;
      res.body = error.empty() ? write_json(answer) : write_json(json::object{{"error", error}});
      return res;
    }
    if (!reading) {
      res.status = 405;
      res.body = "method not allowed";
      return res;
    }
    if (path == kScriptPath || path == kWorkerPath) {
      res.headers.emplace_back("Content-Type", "text/javascript; charset=utf-8");
      res.body = path == kScriptPath ? page_script() : socket_worker_script();
      return res;
    }
    std::optional<ServedAsset> served;
    // Paths under "/__tessaryn/" must not reach serve_asset, whose fallback would answer an
    // unknown one with index.html instead of a 404.
    if (opt.assets && !path.starts_with("/__tessaryn/")) {
      try {
        served = serve_asset(*opt.assets, path);
      } catch (const std::exception& e) {
        // A corrupt file is logged and leaves served empty, so the page gets the 404 below.
        logging::error(log_target::kWebview, "{}", e.what());
      }
    }
    if (!served) {
      res.status = 404;
      res.body = "not found";
      return res;
    }
    res.headers.emplace_back("Content-Type", std::string(served->content_type));
    if (served->html) {
      // The policy goes with html answers, the same ones that get the page script inserted.
      res.headers.emplace_back("Content-Security-Policy", csp);
      res.body = with_page_script(std::move(served->body));
    } else {
      res.body = std::move(served->body);
    }
    return res;
  }

  // Test-only: {"key", "dialog": [answer, ...]} queues file-dialog answers
  // (null: cancelled, [paths], or an error text); {"key", "message": [label,
  // ...]} queues the buttons message dialogs answer with; {"key", "window": label}
  // opens a window with that label and answers its address.
  json::value test_control(const std::string& body, std::string& error) {
    boost::system::error_code ec;
    json::value v = read_json(body, ec);
    // A body that does not parse leaves o null and so ends in the same error as a missing key.
    const json::object* o = ec ? nullptr : v.if_object();
    const json::value* k = o ? o->if_contains("key") : nullptr;
    if (!k || !k->is_string() || !invoke_key_matches(k->get_string(), key)) {
      error = "missing or wrong invoke key";
      return nullptr;
    }
    if (const json::value* answers = o->if_contains("dialog"); answers && answers->is_array()) {
      // Values are queued as they are, whatever their type; file_dialog() decides what each means.
      // The number answered is the length of the whole queue, not of this addition.
      for (const auto& a : answers->get_array()) dialog_answers.push_back(a);
      return json::object{{"queued", dialog_answers.size()}};
    }
    if (const json::value* answers = o->if_contains("message"); answers && answers->is_array()) {
      for (const auto& a : answers->get_array())
        if (a.is_string()) message_answers.emplace_back(a.get_string());
      return json::object{{"queued", message_answers.size()}};
    }
    if (const json::value* label = o->if_contains("window"); label && label->is_string()) {
      std::string name(label->get_string());
      bool plain = !name.empty();
      for (char c : name) plain = plain && label_char(c);
      // Plain characters let the name stand in the address without escaping, and query_value()
      // would turn down others when the page connects. A name in use, such as an open "main", is
      // refused as well.
      if (!plain || find(name)) {
        error = fmt::format("window label {} is not available", name);
        return nullptr;
      }
      Window& w = add_window(window_spec_for(name));
      return json::object{{"url", window_url(w)}};
    }
    error = "unknown control";
    return nullptr;
  }

  WindowSpec window_spec_for(std::string label) {
    WindowSpec spec;
    spec.label = std::move(label);
    spec.path = "/";
    spec.title = opt.product_name;
    return spec;
  }

  // --- WebSocket

  std::optional<net::LocalSocketHandler> upgrade(const net::LocalRequest& request,
                                                 std::shared_ptr<net::LocalSocket> socket) {
    if (path_of(request.target) != kSocketPath) return std::nullopt;
    auto given = query_value(request.target, "key");
    if (!given || !invoke_key_matches(*given, key)) {
      logging::warn(log_target::kWebview, "a page without the invoke key was refused");
      return std::nullopt;
    }
    Window* w = nullptr;
    // A known label binds to its window. An unknown one of the generated shape makes its window
    // anew, so a tab that returns after the grace period still gets one; any other label is
    // refused.
    if (auto label = query_value(request.target, "label"); label && !label->empty()) {
      w = find(*label);
      if (!w && generated_label(*label)) w = &add_window(window_spec_for(*label));
      if (!w) {
        logging::warn(log_target::kWebview, "a page for the unknown window {} was refused", *label);
        return std::nullopt;
      }
    } else {
      Window* main = find("main");
      // Only a main window without a page is taken over. A second tab at the start address, which
      // names no label, gets a new "main-" window instead of displacing the first.
      if (main && main->connection == 0) w = main;
      else {
        std::string label = main ? "main-" + random_label() : "main";
        w = &add_window(window_spec_for(label));
      }
    }
    // A page that comes back for its window (a reload) takes it over.
    if (auto old = w->outbox->socket()) old->close();
    if (w->grace) w->grace->cancel();
    w->grace.reset();
    // The fresh number makes the replaced socket harmless: its late messages and its close still
    // carry the old one and are ignored.
    w->connection = next_connection++;
    w->outbox->attach(socket);
    w->outbox->push(w->outbox->generation(), json::object{{"kind", "hello"}, {"label", w->label}});
    logging::debug(log_target::kWebview, "a page connected as window {}", w->label);

    // The handlers name the window by label and connection and hold the shell weakly, so they
    // neither keep the shell alive nor point at a Window that destroy() may have freed.
    std::weak_ptr<BrowserShell> weak = handle();
    std::string label = w->label;
    std::uint64_t connection = w->connection;
    net::LocalSocketHandler handler;
    handler.on_message = [weak, label, connection](std::string message) {
      if (auto shell = weak.lock()) shell->impl_->on_page_message(label, connection, message);
    };
    handler.on_close = [weak, label, connection] {
      if (auto shell = weak.lock()) shell->impl_->on_page_gone(label, connection);
    };
    return handler;
  }

  static std::string random_label();

  // A page that went away may come back (a reload); a window whose page stays
  // away is gone.
  void on_page_gone(const std::string& label, std::uint64_t connection) {
    Window* w = find(label);
    // The close of a replaced socket arrives after the new page is bound and must not unbind it.
    if (!w || w->connection != connection) return;
    w->connection = 0;
    // The window and its outbox stay in place during the grace period; only the socket goes.
    w->outbox->detach();
    w->grace = std::make_unique<asio::steady_timer>(io, timings().browser_page_grace);
    std::weak_ptr<BrowserShell> weak = handle();
    w->grace->async_wait([weak, label](boost::system::error_code ec) {
      // A cancelled wait ends here: the page came back, or the shell is stopping.
      if (ec) return;
      auto shell = weak.lock();
      if (!shell) return;
      Window* w = shell->impl_->find(label);
      // Looked up and tested again because cancel() cannot recall a handler that is already
      // queued: the page may have returned, or the window be gone, by the time this runs.
      if (w && w->connection == 0) shell->impl_->destroy(label);
    });
  }

  void on_page_message(const std::string& label, std::uint64_t connection, const std::string& text) {
    Window* w = find(label);
    if (!w || w->connection != connection) return;
    boost::system::error_code ec;
    json::value v = read_json(text, ec);
    // "standard" and "report" messages are told apart before check_page_message(), which would
    // refuse them for having no id and cmd. Text that does not parse passes both tests and is
    // refused there, with its reason.
    if (const json::object* o = ec ? nullptr : v.if_object(); o && o->contains("standard")) {
      // Of the standard items only Quit has a shortcut; a browser has none of the others.
      if (standard_item_request(v, key) == std::optional<std::string>("quit")) quit();
      else logging::warn(log_target::kWebview, "window {}: a request for a standard menu item was refused", label);
      return;
    }
    if (const json::object* o = ec ? nullptr : v.if_object(); o && o->contains("report")) {
      const json::value* k = o->if_contains("key");
      const json::object* r = o->at("report").if_object();
      if (!k || !k->is_string() || !invoke_key_matches(k->get_string(), key) || !r) return;
      auto number = [&](std::string_view name) {
        const json::value* v = r->if_contains(name);
        double d = v && v->is_number() ? v->to_number<double>() : 0;
        // Anything missing, negative or absurdly large becomes 0, which leaves the stored value
        // unchanged below: 1280 is taken, -5 is not. The bound also keeps the casts to int in
        // range.
        return d > 0 && d < 1e6 ? d : 0;
      };
      if (double scale = number("scale")) w->scale = scale;
      if (double width = number("width")) w->width = static_cast<int>(width);
      if (double height = number("height")) w->height = static_cast<int>(height);
      return;
    }
    // The Origin of the socket was checked at its handshake: the page is ours.
    CheckedMessage checked = check_page_message(text, key, origin + "/", origin);
    if (!checked.call) {
      logging::warn(log_target::kWebview, "window {}: {}", label, checked.refusal);
      // Without a readable id there is no call in the page to reject, so the refusal is only
      // logged.
      if (checked.id != 0)
        w->outbox->push(w->outbox->generation(), reject_message(checked.id, json::string(checked.refusal)));
      return;
    }
    PageCall& call = *checked.call;
    // The generation is read now and not when the answer is ready, which ties the answer to the
    // page that asked even if another page is attached meanwhile.
    Resolver resolver(call.command, std::make_shared<OutboxResponder>(w->outbox, call.id, w->outbox->generation()));
    if (is_facility_command(call.command)) return run_facility(label, call, resolver);
    Invoke inv{call.command, std::move(call.args), label, std::move(resolver), handle(), {}};
    // resolver has been moved into inv, so the rejection has to go through inv.resolver.
    if (opt.invoke) opt.invoke(std::move(inv));
    else inv.resolver.reject_text(fmt::format("Command {} not found", inv.command));
  }

  void run_facility(const std::string& label, PageCall& call, const Resolver& resolver) {
    if (std::string refusal = check_facility_call(call.command, label, true); !refusal.empty())
      return resolver.reject_text(refusal);
    // check_page_message() has made args an object, so get_object() cannot throw. The reference is
    // for the log command only: args is moved away further down.
    const json::object& args = call.args.get_object();
    if (call.command == "plugin:log|log") {
      logging::Level level = level_of(args.if_contains("level"));
      const json::value* message = args.if_contains("message");
      // A message that is not a string is written as empty text, and the call resolves even when
      // its level is switched off.
      if (logging::enabled(level))
        logging::write(level, "webview", message && message->is_string() ? logging::escape_controls(message->get_string()) : "");
      return resolver.resolve(nullptr);
    }
    Invoke inv{call.command, std::move(call.args), label, resolver, handle(), {}};
    // true means that the handler has taken over the answer. inv holds a copy of the resolver, so
    // the original can still reject here.
    if (opt.facility && opt.facility(inv)) return;
    resolver.reject_text(fmt::format("{} is not supported", call.command));
  }
};

std::string BrowserShell::Impl::random_label() {
  std::string suffix;
  std::string key = random_invoke_key();  // 32 hex digits of the system's CSPRNG
  // 12 hex digits are 48 random bits, and they fit generated_label(), so a page with such a label
  // is accepted again after its window is gone.
  for (std::size_t i = 0; i < 12; ++i) suffix += key[i];
  return suffix;
}

BrowserShell::BrowserShell(ShellOptions options, ServeSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->opt = std::move(options);
  impl_->settings = settings;
}

BrowserShell::~BrowserShell() = default;

std::shared_ptr<BrowserShell> BrowserShell::create(ShellOptions options, ServeSettings settings) {
  return std::shared_ptr<BrowserShell>(new BrowserShell(std::move(options), settings));
}

std::string BrowserShell::start() {
  Impl* impl = impl_.get();
  net::LocalServerHandlers handlers;
  // The raw pointer is enough here because Impl owns the server that holds these handlers.
  handlers.http = [impl](const net::LocalRequest& r) { return impl->http(r); };
  handlers.upgrade = [impl](const net::LocalRequest& r, std::shared_ptr<net::LocalSocket> s) {
    return impl->upgrade(r, std::move(s));
  };
  handlers.accept_failed = [](const std::string& error) {
    logging::debug(log_target::kWebview, "accepting a connection failed: {}", error);
  };
  try {
    impl->server = std::make_unique<net::LocalServer>(impl->io.get_executor(), impl->settings.port, std::move(handlers));
  } catch (const std::exception& e) {
    return fmt::format("serving on 127.0.0.1:{} failed: {}", impl->settings.port, e.what());
  }
  // The origin and the socket address in the policy need the port the server really has, so they
  // are built after it exists and before any task on the loop can use them.
  impl->origin = impl->server->origin();
  std::string socket_origin = "ws://127.0.0.1:" + std::to_string(impl->server->port());
  impl->csp = content_security_policy(impl->opt.script_hashes, socket_origin);
  // Setup waits for the loop, so start() can return success before setup has failed. In that case
  // the address is never announced, and the error is kept for run() to return.
  asio::post(impl->io, [this, impl] {
    std::string error = impl->opt.setup ? impl->opt.setup(shared_from_this()) : std::string();
    if (!error.empty()) {
      impl->setup_error = error;
      stop();
      return;
    }
    announce("serving " + start_address());
  });
  return {};
}

asio::io_context& BrowserShell::io() { return impl_->io; }

std::string BrowserShell::run() {
  std::string error = start();
  if (!error.empty()) return error;
  asio::signal_set signals(impl_->io, SIGINT, SIGTERM);
  // Ending on a signal is a quit: windows destroyed, watchers and forwards stopped.
  signals.async_wait([this](boost::system::error_code ec, int) {
    // An error means that the wait was cancelled, not that a signal came.
    if (!ec) impl_->quit();
  });
  impl_->io.run();
  return impl_->setup_error;
}

void BrowserShell::stop() {
  // Posted, so it may be called from any thread and from within a handler, and tasks queued
  // earlier still run. io.stop() comes last because nothing queued behind it is run.
  asio::post(impl_->io, [impl = impl_.get()] {
    for (auto& [label, w] : impl->windows) {
      if (w->grace) w->grace->cancel();
      w->outbox->close();
      w->outbox->detach();
    }
    if (impl->server) impl->server->stop();
    impl->io.stop();
  });
}

// 0 until start() has made the server.
std::uint16_t BrowserShell::port() const { return impl_->server ? impl_->server->port() : 0; }
const std::string& BrowserShell::invoke_key() const { return impl_->key; }
std::string BrowserShell::start_address() const { return impl_->origin + "/#key=" + impl_->key; }

void BrowserShell::emit_all(std::string_view event, json::value payload) {
  impl_->outboxes.emit_all(event, payload);
}

void BrowserShell::emit_to(std::string_view label, std::string_view event, json::value payload) {
  impl_->outboxes.emit_to(label, event, std::move(payload));
}

ChannelPtr BrowserShell::channel(std::string_view window_label, std::uint64_t id) {
  return impl_->outboxes.channel(window_label, id);
}

void BrowserShell::run_on_main(std::function<void()> fn) {
  // On the loop's own thread fn runs before this returns; from any other thread it is queued and
  // this returns at once.
  if (impl_->io.get_executor().running_in_this_thread()) return fn();
  asio::post(impl_->io, std::move(fn));
}

std::vector<std::string> BrowserShell::window_labels() {
  std::vector<std::string> out;
  for (auto& [label, w] : impl_->windows) out.push_back(label);
  return out;
}

std::string BrowserShell::read_window(std::string_view label, WindowInfo& out) {
  Window* w = impl_->find(label);
  if (!w) return fmt::format("window {} not found", label);
  out.title = w->title;
  out.scale_factor = w->scale;
  // The page reports a single size, so inner and outer are the same.
  out.inner_size = out.outer_size = PixelSize{w->width, w->height};
  out.visible = true;
  return {};
}

std::string BrowserShell::set_window_title(std::string_view label, std::string_view title) {
  Window* w = impl_->find(label);
  if (!w) return fmt::format("window {} not found", label);
  impl_->set_title(*w, std::string(title));
  return {};
}

// A browser tab has no parts of its own to colour: the page draws all it shows.
std::string BrowserShell::set_window_theme(std::string_view label, WindowTheme) {
  // Only the label is checked, so that a valid window counts as a success with nothing done.
  if (!impl_->find(label)) return fmt::format("window {} not found", label);
  return {};
}

std::string BrowserShell::window_action(std::string_view label, WindowAction action) {
  if (!impl_->find(label)) return fmt::format("window {} not found", label);
  // Close is posted with its own copy of the label and a reference that keeps the shell alive. If
  // the window is gone by then, destroy() finds nothing and returns.
  if (action != WindowAction::Close) return "a browser tab is not maximized, minimized or moved by the application";
  // The answer leaves before the page is told to close.
  asio::post(impl_->io, [self = shared_from_this(), name = std::string(label)] { self->impl_->destroy(name); });
  return {};
}

std::string BrowserShell::build_window(const WindowSpec& spec) {
  // Without a server there is no origin, and the address announced below would lead nowhere.
  if (!impl_->server) return "the application is not running";
  if (impl_->find(spec.label)) return fmt::format("a window labelled {} already exists", spec.label);
  Window& w = impl_->add_window(spec);
  // The window exists before any page does, and waits without limit: the grace timer starts only
  // when a connected page leaves.
  announce("window " + w.label + " " + impl_->window_url(w));
  return {};
}

void BrowserShell::file_dialog(std::string_view, const DialogRequest&, DialogDone done) {
  // The error text tells the outcomes apart: a text means failure, while no paths with an empty
  // text, as for a queued null below, means cancelled.
  if (impl_->dialog_answers.empty()) return done(std::nullopt, "file dialogs are not available without a display");
  json::value answer = std::move(impl_->dialog_answers.front());
  impl_->dialog_answers.pop_front();
  if (answer.is_string()) return done(std::nullopt, std::string(answer.get_string()));
  if (!answer.is_array()) return done(std::nullopt, "");
  std::vector<std::string> paths;
  for (const auto& p : answer.get_array())
    if (p.is_string()) paths.emplace_back(p.get_string());
  done(std::move(paths), "");
}

std::string BrowserShell::browser_origin() { return impl_->origin; }

// Answered from the queue of the test-only control, else with the cancelling button.
void BrowserShell::message_dialog(const MessageRequest& request, MessageDone done) {
  // done runs from the loop after this function has returned, even when an answer is waiting. The
  // buttons are copied because request is only a reference.
  asio::post(impl_->io, [impl = impl_.get(), buttons = request.buttons, done = std::move(done)] {
    if (!impl->message_answers.empty()) {
      std::string label = std::move(impl->message_answers.front());
      impl->message_answers.pop_front();
      return done(std::move(label));
    }
    // The last button counts as the cancelling one; a request without buttons gets nullopt.
    done(buttons.empty() ? std::nullopt : std::optional(buttons.back()));
  });
}

std::optional<std::string> BrowserShell::clipboard_text() {
  std::lock_guard lk(impl_->clipboard_m);
  return impl_->clipboard;
}

bool BrowserShell::set_clipboard_text(std::string_view text) {
  std::lock_guard lk(impl_->clipboard_m);
  impl_->clipboard = std::string(text);
  return true;
}

std::string run_browser_shell(ShellOptions options, int argc, char** argv) {
  std::string error;
  auto settings = parse_serve_args(std::vector<std::string>(argv, argv + argc), error);
  // Bad arguments are reported before a shell or a server exists.
  if (!settings) return error;
  auto shell = BrowserShell::create(std::move(options), *settings);
  error = shell->run();
  // Kept to the end of the process, and never destroyed: tasks on the runtime
  // may still hand it answers while the process ends.
  static std::mutex kept_m;
  static auto* kept = new std::vector<std::shared_ptr<BrowserShell>>();
  std::lock_guard lk(kept_m);
  kept->push_back(std::move(shell));
  return error;
}

}  // namespace tessaryn::webview::browser
