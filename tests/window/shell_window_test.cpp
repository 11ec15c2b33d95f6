/*
 * Drives the real shell through its windows' lives: first page, message bridge, delivery from
 * worker threads, content policy, closing and saved geometry. The tests start from an emptied home
 * directory and their own shell. Most of what they learn comes from scripts run in the page, whose
 * results return as JSON text, or from the shell's shared state. Closing takes effect while the
 * main loop is pumped, so the tests wait for it before they look at tokens and registries.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/timings.hpp"
#include "platform/webview/window_state.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"
#include "window.hpp"
#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(ShellWindow, FirstWindowShowsTheUiAndACommandsAnswer) {
  fresh_home("first");
  auto app = start_app();
  EXPECT_EQ(app->shell->window_labels(), std::vector<std::string>{"main"});
  std::string text = wait_for_root_text(*app->shell, "main", "Select one or more contexts to get started");
  EXPECT_NE(text.find("Tessaryn"), std::string::npos) << text;
  EXPECT_NE(text.find("Select one or more contexts to get started"), std::string::npos) << text;
  // The page asks for the contexts by itself while it loads, so the command must have passed the
  // recording dispatcher by now.
  EXPECT_TRUE(has(app->invoked, "list_contexts"));
  auto shot = screenshot("main-window");
  EXPECT_GT(std::filesystem::file_size(shot), 2000u);
}

TEST(ShellWindow, PageMessagesWithoutTheKeyNeverReachTheDispatcher) {
  fresh_home("nokey");
  auto app = start_app();
  ASSERT_FALSE(wait_for_root_text(*app->shell, "main", "Select one or more contexts to get started").empty());
  // start_app records a command before dispatching it, so an unchanged count proves that neither
  // message got through. The page must have settled first, or its own commands would be counted
  // too.
  auto before = app->invoked.size();
  // One message has no key and the other a made-up one. Both outcomes are turned into strings, so
  // a refusal is a result to compare and not a failed script.
  auto answer = app->shell->evaluate("main", R"(
    const post = (m) => window.webkit.messageHandlers.tessaryn.postMessage(m).then(() => "accepted", (e) => "refused: " + e.message);
    return [await post({ id: 1, cmd: "list_all_portforward", args: {} }),
            await post({ key: "0123456789abcdef0123456789abcdef", id: 2, cmd: "list_all_portforward", args: {} })];
  )", 5s);
  ASSERT_TRUE(answer);
  auto results = json::parse(*answer).as_array();
  ASSERT_EQ(results.size(), 2u);
  // The first 9 characters are exactly "refused: "; the reason after them is left open.
  for (const auto& r : results) EXPECT_EQ(r.as_string().subview().substr(0, 9), "refused: ") << r;
  EXPECT_EQ(app->invoked.size(), before);
  // The bridge itself is accepted, and unknown commands are answered by the shell.
  auto unknown = app->shell->evaluate("main", R"(
    return await window.__TESSARYN_IPC__.invoke("no_such_command", {}).then(() => "resolved", (e) => e);
  )", 5s);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(json::parse(*unknown), json::value("Command no_such_command not found"));
}

TEST(ShellWindow, ChannelMessagesAndEventsFromWorkersArriveInOrder) {
  fresh_home("fifo");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  ASSERT_TRUE(shell.evaluate("main", R"(
    window.__seen = [];
    window.__TESSARYN_IPC__.registerChannel(99, (m) => window.__seen.push(m));
    window.__TESSARYN_IPC__.listen((e) => window.__seen.push(e.event + "@" + e.target));
    return true;)", 5s));
  // The number must match the one the page registered above, since it ties what is sent here to
  // the page's callback.
  auto channel = shell.channel("main", 99);
  ASSERT_TRUE(channel);
  auto handle = app->shell;
  // One worker makes the calls one after another, which is what gives the expected order a
  // meaning. The lambda captures by reference, so channel and handle must live until the join.
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) channel->send(i);
    handle->emit_to("main", "tessaryn:menu", "settings");
    handle->emit_to("main-other", "tessaryn:menu", "lost");
    handle->emit_all("tessaryn:reset", nullptr);
  });
  // The main thread waits here without running its loop, so sending must not wait for the page, or
  // both threads would stand still.
  worker.join();
  // 500 channel messages and 2 events make 502. The event for "main-other" is not counted, as it
  // must not reach this page.
  auto seen = shell.evaluate("main", R"(
    return await new Promise((done) => { const look = () => window.__seen.length >= 502 ? done(window.__seen) : requestAnimationFrame(look); look(); });
  )", 10s);
  ASSERT_TRUE(seen);
  // The whole list is compared, so a lost, doubled or swapped message fails, and so does the stray
  // event if it lands in "main".
  json::array expected;
  for (int i = 0; i < 500; ++i) expected.push_back(i);
  expected.push_back("tessaryn:menu@main");
  expected.push_back("tessaryn:reset@all");
  EXPECT_EQ(json::parse(*seen), json::value(expected));
  // A channel of a window that is gone reports so.
  EXPECT_EQ(shell.channel("main-other", 1), nullptr);
}

TEST(ShellWindow, SecurityPolicyBlocksInlineScriptsAndConnections) {
  fresh_home("csp");
  auto app = start_app();
  // Opened straight at an explorer route: the entry page is served there too, with its policy.
  create_window(app->shell, "/explore/x?y#z");
  ASSERT_EQ(app->shell->window_labels().size(), 2u);
  // The new window's label is made by the shell, so it is found as the one that is not "main",
  // without relying on the order of the list.
  std::string second = app->shell->window_labels()[0] == "main" ? app->shell->window_labels()[1]
                                                                 : app->shell->window_labels()[0];
  // The explorer opens its first tab at the default view, the workloads overview.
  ASSERT_FALSE(wait_for_root_text(*app->shell, second, "Workloads Overview").empty());
  // An inline script that is allowed runs as soon as it is appended, so the flag can be read right
  // after. A refused fetch rejects its promise, which the catch turns into "blocked".
  auto answer = app->shell->evaluate(second, R"(
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true;";
    document.body.appendChild(s);
    const attempt = async (url) => { try { await fetch(url); return "connected"; } catch (e) { return "blocked"; } };
    return { inline: window.__inlineRan === true, path: location.pathname + location.search,
             self: await attempt("app://localhost/index.html"), other: await attempt("http://127.0.0.1:9/") };
  )", 10s);
  ASSERT_TRUE(answer);
  auto r = json::parse(*answer).as_object();
  EXPECT_EQ(r.at("inline"), json::value(false));
  // The script joins only the path and the query, so "#z" does not appear here.
  EXPECT_EQ(r.at("path"), json::value("/explore/x?y"));
  EXPECT_EQ(r.at("self"), json::value("blocked"));
  EXPECT_EQ(r.at("other"), json::value("blocked"));
}

TEST(ShellWindow, ClosingOneOfTwoWindowsCancelsOnlyItsWatchers) {
  fresh_home("two");
  auto app = start_app();
  auto& shell = *app->shell;
  create_window(app->shell, "");
  auto labels = shell.window_labels();
  ASSERT_EQ(labels.size(), 2u);
  std::string other = labels[0] == "main" ? labels[1] : labels[0];
  // The label is "main-", 5 characters, followed by 12 more, which makes 17.
  EXPECT_EQ(other.size(), 17u);
  EXPECT_EQ(other.substr(0, 5), "main-");

  CancellationToken main_token, other_token;
  {
    // Both windows use the watcher id "w1", so the test also shows that ids are kept apart by
    // window label.
    auto reg = shell.state->resource_watchers.lock("test");
    register_watcher(*reg, "main", "w1", main_token);
    register_watcher(*reg, other, "w1", other_token);
    cancel_watcher(*reg, other, "not-yet");  // a pending abort
  }
  shell.request_close(other);
  // The window goes only while the loop runs, so the tokens are checked after the label has left
  // the list.
  ASSERT_TRUE(shell.pump_until([&] { return shell.window_labels().size() == 1; }, 10s));
  EXPECT_TRUE(other_token.is_cancelled());
  EXPECT_FALSE(main_token.is_cancelled());
  {
    // The registry is locked anew, because the guard taken before the close had to be released for
    // the cleanup. Both the watcher and the pending abort of the closed window must be gone.
    auto reg = shell.state->resource_watchers.lock("test");
    EXPECT_FALSE(reg->watchers.contains(other));
    EXPECT_FALSE(reg->pending_aborts.contains(other));
    EXPECT_TRUE(reg->watchers.contains("main"));
  }
  // With "main" gone, the next window takes the label again.
  shell.request_close("main");  // the last one: hidden, not destroyed
  // "main" is now the only window, so closing it takes the other path: it stays in existence, and
  // its watcher with it.
  ASSERT_TRUE(shell.pump_until([&] { return !shell.is_visible("main"); }, 10s));
  EXPECT_FALSE(main_token.is_cancelled());
}

TEST(ShellWindow, ClosingTheLastWindowHidesTheApplicationAndKeepsItsState) {
  auto home = fresh_home("last");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  CancellationToken token;
  // The guard is a temporary that ends with this statement, so the registry is free before the
  // close is requested.
  register_watcher(*shell.state->resource_watchers.lock("test"), "main", "w1", token);
  shell.request_close("main");
  EXPECT_TRUE(shell.is_visible("main"));  // hidden only after the delay
  ASSERT_TRUE(shell.pump_until([&] { return !shell.is_visible("main"); }, 10s));
  // Hidden is not closed: the label stays listed and the watcher goes on.
  EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"});
  EXPECT_FALSE(token.is_cancelled());
  // A hidden page still runs and answers.
  auto answer = shell.evaluate("main", "return await window.__TESSARYN_IPC__.invoke('list_all_portforward', {});", 5s);
  EXPECT_EQ(answer.value_or(""), "[]");
  // Its size went into the window-state file.
  auto states = webview::read_window_states(home / "config" / "dev.tessaryn.desktop" / ".window-state.json");
  ASSERT_TRUE(states.contains("main"));
  // Nothing was saved before this start, so the size is the one the window took by itself, that of
  // the virtual display.
  EXPECT_EQ(states["main"].width, 1920);
  EXPECT_EQ(states["main"].height, 1080);
}

TEST(ShellWindow, SavedWindowStateIsRestored) {
  auto home = fresh_home("restore");
  webview::WindowStates saved;
  saved["main"] = {1000, 700, 40, 30, false, false};
  // The order matters: fresh_home empties the directory, then the state is written, and only then
  // does the shell start and read it.
  ASSERT_TRUE(webview::write_window_states(home / "config" / "dev.tessaryn.desktop" / ".window-state.json", saved));
  auto app = start_app();
  ASSERT_FALSE(wait_for_root_text(*app->shell, "main", "Select one or more contexts to get started").empty());
  auto size = app->shell->evaluate("main", "return [window.innerWidth, window.innerHeight, window.screenX, window.screenY];", 5s);
  ASSERT_TRUE(size);
  // The saved 1000 by 700 comes back as the page's inner size, so it measures the content and not
  // the header bar; 40 and 30 are the position.
  EXPECT_EQ(json::parse(*size), json::parse("[1000,700,40,30]"));
}

}  // namespace
}  // namespace tessaryn::window_testing
