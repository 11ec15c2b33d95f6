#include "platform/webview/browser/browser_shell.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/json_read.hpp"
#include "base/timings.hpp"
#include "facilities/windows.hpp"

#include "platform/net/local_server_client.hpp"
#include "support/captured_log.hpp"
#include "platform/webview/browser/page_script.hpp"
#include "support/deep_json.hpp"

namespace tessaryn {
namespace generated {
const webview::AssetMap& test_assets();
}

namespace webview::browser {
namespace {

using testing::local_http;
using testing::local_raw_connection;
using testing::LocalWsClient;

// A shell on its own thread whose own commands answer with what they got.
class Served {
 public:
  explicit Served(bool test_controls = false) {
    ShellOptions opt;
    opt.window_event = [this](const std::shared_ptr<AppHandle>&, WindowEvent& e) {
      if (e.kind != WindowEvent::Kind::Destroyed) return;
      std::lock_guard lk(m_);
      destroyed_.push_back(e.label);
      cv_.notify_all();
    };
    opt.quit = [this](const std::shared_ptr<AppHandle>&) {
      std::lock_guard lk(m_);
      quit_after_ = destroyed_.size();
    };
    opt.product_name = "Tessaryn";
    opt.assets = &generated::test_assets();
    opt.setup = [](const std::shared_ptr<AppHandle>&) { return std::string(); };
    opt.invoke = [](Invoke inv) {
      inv.resolver.resolve(json::object{{"command", inv.command},
                                        {"window", inv.window_label},
                                        {"args", std::get<json::value>(inv.payload)}});
    };
    // The application's window facility, over this shell's windows.
    opt.facility = [](Invoke& inv) {
      std::string_view rest = std::string_view(inv.command).substr(std::string_view("plugin:").size());
      auto bar = rest.find('|');
      if (rest.substr(0, bar) != "window" && rest.substr(0, bar) != "webview") return false;
      try {
        inv.resolver.resolve(facilities::run_window_command(rest.substr(0, bar), rest.substr(bar + 1),
                                                            std::get<json::value>(inv.payload).as_object(), inv));
      } catch (const std::invalid_argument&) {
        inv.resolver.reject_text(inv.command + " is not supported");
      } catch (const std::exception& e) {
        inv.resolver.reject_text(e.what());
      }
      return true;
    };
    shell_ = BrowserShell::create(std::move(opt), ServeSettings{0, test_controls});
    EXPECT_EQ(shell_->start(), "");
    thread_ = std::thread([this] {
      shell_->io().run();
      std::lock_guard lk(m_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~Served() {
    shell_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return shell_->port(); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
  const std::string& key() const { return shell_->invoke_key(); }
  ChannelPtr channel(std::string_view label, std::uint64_t id) { return shell_->channel(label, id); }
  std::string socket_target(std::string_view query) const { return std::string(kSocketPath) + "?" + std::string(query); }
  // The windows destroyed so far, once there are at least n (or the wait ran out).
  std::vector<std::string> destroyed(std::size_t n) {
    std::unique_lock lk(m_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return destroyed_.size() >= n; });
    return destroyed_;
  }
  // Whether the serving has ended (waiting for it a while).
  bool ended() {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return ended_; });
  }
  // How many windows had been destroyed when the quit hook ran; none: it has not run.
  std::optional<std::size_t> quit_after() {
    std::lock_guard lk(m_);
    return quit_after_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> destroyed_;
  std::optional<std::size_t> quit_after_;
  bool ended_ = false;
  std::shared_ptr<BrowserShell> shell_;
  std::thread thread_;
};

// The next message of a page, out of the batches the shell sends.
class Page {
 public:
  Page(const Served& served, std::string query) : ws_(served.port(), served.socket_target(query), served.origin()) {}
  int status() const { return ws_.status(); }
  json::object next() {
    while (pending_.empty()) {
      auto text = ws_.read();
      if (!text) return {};
      json::value batch = read_json(*text);
      for (auto& m : batch.as_array()) pending_.push_back(m.as_object());
    }
    json::object m = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return m;
  }
  void send(const json::object& message) { send_text(write_json(message)); }
  void send_text(const std::string& text) { ws_.send(text); }

 private:
  LocalWsClient ws_;
  std::vector<json::object> pending_;
};

TEST(BrowserShell, ServeArguments) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint16_t> port;  // none: refused
    bool test_controls = false;
  };
  const Case cases[] = {
      {{"tessaryn", "--serve"}, 0},
      {{"tessaryn", "--serve", "--port", "8080"}, 8080},
      {{"tessaryn", "--port", "65535", "--serve", "--test-controls"}, 65535, true},
      {{"tessaryn", "--serve", "--port"}, std::nullopt},
      {{"tessaryn", "--serve", "--port", "abc"}, std::nullopt},
      {{"tessaryn", "--serve", "--port", "65536"}, std::nullopt},
      {{"tessaryn", "--serve", "--port", "-1"}, std::nullopt},
      {{"tessaryn", "--serve", "--port", "80x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    auto got = parse_serve_args(c.args, error);
    ASSERT_EQ(got.has_value(), c.port.has_value()) << c.args.back() << ": " << error;
    if (!got) {
      EXPECT_NE(error.find("--port needs a port number"), std::string::npos);
      continue;
    }
    EXPECT_EQ(got->port, *c.port);
    EXPECT_EQ(got->test_controls, c.test_controls);
  }
}

TEST(BrowserShell, ServesTheUiWithItsBridgeFirstAndTheSocketInItsPolicy) {
  Served served;
  auto page = local_http(served.port(), "GET", "/guide");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.headers["content-security-policy"].find("connect-src ws://127.0.0.1:" + std::to_string(served.port())),
            std::string::npos);
  EXPECT_EQ(page.body, "<!doctype html><script src=\"/__tessaryn/bridge.js\"></script><p>guide</p>\n");
  EXPECT_EQ(page.headers["x-frame-options"], "DENY");

  auto script = local_http(served.port(), "GET", std::string(kScriptPath));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_NE(script.body.find("__TESSARYN_IPC__"), std::string::npos);
  auto worker = local_http(served.port(), "GET", std::string(kWorkerPath));
  EXPECT_EQ(worker.status, 200);
  EXPECT_EQ(worker.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_NE(worker.body.find("new WebSocket"), std::string::npos);
  EXPECT_EQ(local_http(served.port(), "GET", "/__tessaryn/other").status, 404);
  // Without --test-controls there is no control.
  EXPECT_EQ(local_http(served.port(), "POST", std::string(kTestControlPath), {{"Origin", served.origin()}},
                       write_json(json::object{{"key", served.key()}, {"window", "mainx"}}))
                .status,
            405);
}

TEST(BrowserShell, RefusesASocketWithoutTheKeyOrForAnUnknownWindow) {
  Served served;
  std::string wrong = served.key();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(Page(served, "").status(), 403);
  EXPECT_EQ(Page(served, "key=" + wrong).status(), 403);
  EXPECT_EQ(Page(served, "key=" + served.key().substr(1)).status(), 403);
  EXPECT_EQ(Page(served, "key=" + served.key() + "&label=mainx").status(), 403);
  LocalWsClient foreign(served.port(), served.socket_target("key=" + served.key()), "http://evil.example");
  EXPECT_EQ(foreign.status(), 403);
  EXPECT_EQ(Page(served, "key=" + served.key()).status(), 101);
}

TEST(BrowserShell, CarriesCallsOfEachPageAsItsWindow) {
  Served served;
  Page first(served, "key=" + served.key());
  ASSERT_EQ(first.status(), 101);
  json::object hello = first.next();
  EXPECT_EQ(hello.at("kind"), "hello");
  EXPECT_EQ(hello.at("label"), "main");
  Page second(served, "key=" + served.key());
  std::string second_label(second.next().at("label").as_string());
  EXPECT_TRUE(second_label.starts_with("main-") && second_label.size() == 17) << second_label;

  for (int id = 1; id <= 20; ++id)
    first.send({{"key", served.key()}, {"id", id}, {"cmd", "echo"}, {"args", json::object{{"n", id}}}});
  for (int id = 1; id <= 20; ++id) {
    json::object m = first.next();
    EXPECT_EQ(m.at("kind"), "resolve");
    EXPECT_EQ(m.at("call"), id);
    EXPECT_EQ(write_json(m.at("value")), write_json(json::object{{"command", "echo"}, {"window", "main"}, {"args", json::object{{"n", id}}}}));
  }
  second.send({{"key", served.key()}, {"id", 7}, {"cmd", "echo"}});
  EXPECT_EQ(second.next().at("value").at("window").as_string(), second_label);

  // Each message needs the key too; facility commands meet the permission table.
  first.send({{"key", "nope"}, {"id", 30}, {"cmd", "echo"}});
  json::object refused = first.next();
  EXPECT_EQ(refused.at("kind"), "reject");
  EXPECT_EQ(refused.at("value"), "invoke refused: missing or wrong invoke key");
  first.send({{"key", served.key()}, {"id", 31}, {"cmd", "plugin:image|from_path"}, {"args", json::object{{"path", "/x"}}}});
  EXPECT_EQ(first.next().at("value"), "plugin:image|from_path is not supported");
  first.send({{"key", served.key()}, {"id", 32}, {"cmd", "plugin:nothing|here"}});
  EXPECT_EQ(first.next().at("value"), "plugin:nothing|here not allowed");
  // What a page sends wrongly costs it that message only.
  first.send({{"key", served.key()}, {"report", json::object{{"width", 1e300}, {"scale", "x"}, {"height", -3}}}});
  first.send({{"key", served.key()}, {"id", 1e300}, {"cmd", 5}});
  first.send({{"key", served.key()}, {"id", 33}, {"cmd", "plugin:window|inner_size"}});
  EXPECT_EQ(write_json(first.next().at("value")), R"({"width":0,"height":0})");
  // A message that cannot be parsed is answered when its id can be read;
  // arguments nested past 32 levels are not such a message.
  std::string prefix = R"({"key":")" + served.key() + R"(","cmd":"echo","id":)";
  first.send_text(prefix + R"(34,"args":{"a":)" + testing::nested_json(10'001) + "}}");
  EXPECT_EQ(first.next().at("value"), "invoke refused: the message could not be parsed: too deep");
  std::string deep = testing::nested_json(40);
  first.send_text(prefix + R"(35,"args":{"a":)" + deep + "}}");
  EXPECT_EQ(write_json(first.next().at("value").at("args").at("a")), deep);
}

TEST(BrowserShell, QuitFromAPageShortcutDestroysEveryWindowThenEndsTheServing) {
  Served served;
  Page first(served, "key=" + served.key());
  Page second(served, "key=" + served.key());
  first.next();
  second.next();
  // Without the key, or for a standard item without a shortcut, nothing happens.
  first.send({{"key", "nope"}, {"standard", "quit"}});
  first.send({{"key", served.key()}, {"standard", "about"}});
  first.send({{"key", served.key()}, {"id", 1}, {"cmd", "echo"}});
  EXPECT_EQ(first.next().at("kind"), "resolve");
  EXPECT_FALSE(served.quit_after());

  first.send({{"key", served.key()}, {"standard", "quit"}});
  ASSERT_TRUE(served.ended());
  EXPECT_EQ(served.destroyed(2).size(), 2u);
  EXPECT_EQ(served.quit_after(), std::optional<std::size_t>(2));
}

TEST(BrowserShell, TestControlOpensWindowsWithAChosenLabelAndNeedsTheKey) {
  Served served(true);
  auto control = [&](json::object body) {
    return local_http(served.port(), "POST", std::string(kTestControlPath), {{"Origin", served.origin()}},
                      write_json(body));
  };
  EXPECT_EQ(control({{"window", "mainx"}}).status, 403);
  auto opened = control({{"key", served.key()}, {"window", "mainx"}});
  ASSERT_EQ(opened.status, 200);
  std::string url(json::parse(opened.body).at("url").as_string());
  EXPECT_EQ(url, served.origin() + "/#key=" + served.key() + "&label=mainx");
  EXPECT_EQ(control({{"key", served.key()}, {"window", "mainx"}}).status, 403);  // taken

  Page page(served, "key=" + served.key() + "&label=mainx");
  EXPECT_EQ(page.next().at("label"), "mainx");
  page.send({{"key", served.key()}, {"id", 1}, {"cmd", "plugin:clipboard|write_text"}, {"args", json::object{{"text", "x"}}}});
  EXPECT_EQ(page.next().at("value"), "plugin:clipboard|write_text not allowed");
  page.send({{"key", served.key()}, {"id", 2}, {"cmd", "echo"}});
  EXPECT_EQ(page.next().at("kind"), "resolve");
}

TEST(BrowserShell, AWindowWhosePageStaysAwayIsDestroyedAndAReloadKeepsIt) {
  Timings t = timings();
  t.browser_page_grace = Millis(50);
  set_timings(t);
  Served served;
  std::string main_query = "key=" + served.key() + "&label=main";
  {
    Page first(served, "key=" + served.key());
    EXPECT_EQ(first.next().at("label"), "main");
  }
  // The reload: a page for the same window right after the first went.
  Page again(served, main_query);
  EXPECT_EQ(again.next().at("label"), "main");
  std::string other_label;
  {
    Page other(served, "key=" + served.key());
    other_label = std::string(other.next().at("label").as_string());
  }
  EXPECT_EQ(served.destroyed(1), std::vector<std::string>{other_label});
  again.send({{"key", served.key()}, {"id", 1}, {"cmd", "echo"}});
  EXPECT_EQ(again.next().at("value").at("window"), "main");
  set_timings(Timings{});
}

TEST(BrowserShell, IdleConnectionsWithoutTheKeyDoNotKeepAKeyedPageOut) {
  Timings t = timings();
  t.local_unkeyed_connections = 8;
  set_timings(t);
  Served served;
  // Connections that never finish their request head.
  auto idle = [&](int n) {
    std::vector<int> fds;
    std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) + "\r\n";
    for (int i = 0; i < n; ++i) {
      int fd = local_raw_connection(served.port());
      if (fd < 0) break;
      EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
      fds.push_back(fd);
    }
    return fds;
  };
  // How many of them the server has closed, once at least `least` are (or a while passed).
  auto closed = [](const std::vector<int>& fds, std::size_t least) {
    std::size_t n = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      std::vector<pollfd> polls;
      for (int fd : fds) polls.push_back({fd, POLLIN, 0});
      ::poll(polls.data(), polls.size(), 100);
      n = 0;
      for (auto& p : polls) n += (p.revents & (POLLIN | POLLHUP)) ? 1 : 0;
    } while (n < least && std::chrono::steady_clock::now() < deadline);
    return n;
  };
  std::vector<int> before = idle(200);
  ASSERT_EQ(before.size(), 200u);
  Page page(served, "key=" + served.key());
  ASSERT_EQ(page.status(), 101);
  EXPECT_EQ(page.next().at("label"), "main");
  EXPECT_GE(closed(before, 193), 193u);  // at most 8 held, the page's own among them while it was unkeyed
  // Once upgraded, the page is not among those that newer connections push out.
  std::vector<int> after = idle(50);
  EXPECT_GE(closed(after, 42), 42u);
  page.send({{"key", served.key()}, {"id", 1}, {"cmd", "echo"}});
  EXPECT_EQ(page.next().at("kind"), "resolve");
  for (int fd : before) ::close(fd);
  for (int fd : after) ::close(fd);
  set_timings(Timings{});
}

TEST(BrowserShell, AFloodToAPageThatDoesNotReadEndsItsChannelsOnly) {
  testing::CapturedLog log;
  Timings t = timings();
  t.window_outbox_limit = 1024 * 1024;
  set_timings(t);
  Served served;
  // The first page never reads what it is sent; the second reads all of it.
  LocalWsClient silent(served.port(), served.socket_target("key=" + served.key()), served.origin());
  ASSERT_EQ(silent.status(), 101);
  Page reading(served, "key=" + served.key());
  std::string reading_label(reading.next().at("label").as_string());
  ChannelPtr flood = served.channel("main", 1);
  ChannelPtr steady = served.channel(reading_label, 1);
  ASSERT_TRUE(flood && steady);

  const std::string chunk(64 * 1024, 'x');
  int sent = 0, flooded = 0;
  bool ended = false;
  auto step = [&] {
    ASSERT_TRUE(steady->send(json::object{{"n", sent}, {"chunk", chunk}}));
    json::object m = reading.next();
    ASSERT_EQ(m.at("kind"), "channel");
    ASSERT_EQ(m.at("message").at("n"), sent);
    ++sent;
  };
  // Far more than the socket buffers of both ends hold.
  while (!ended && flooded < 4000) {
    if (flood->send(json::string(chunk))) ++flooded;
    else ended = true;
    step();
  }
  ASSERT_TRUE(ended) << flooded;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(flood->send("more"));
    step();
  }
  EXPECT_EQ(log.count("window main: its page did not take its messages"), 1u) << log.text();

  // Once the silent page reads, what was on its way arrives, then the note.
  std::optional<json::object> note;
  while (!note) {
    auto text = silent.read();
    ASSERT_TRUE(text);
    json::value batch = json::parse(*text);
    for (auto& m : batch.as_array())
      if (m.at("kind") == "channels-ended") note = m.as_object();
  }
  EXPECT_EQ(note->at("upTo"), 1);
  set_timings(Timings{});
}

}  // namespace
}  // namespace webview::browser
}  // namespace tessaryn
