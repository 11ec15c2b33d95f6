/*
 * Calls the window commands from inside a page, as the application's own scripts do, and compares
 * the answers with what the page measures and what the shell lists. The first test reads the state
 * of the calling window. The second creates another window at twice the scale, reads it by its
 * label, tries requests that must be refused, and closes it. Without a label a command concerns
 * the window that calls it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

// Calls a facility command through the page's bridge; the answer is
// {"ok": value} or {"error": text}.
json::value call(GtkShell& shell, const std::string& label, const std::string& command, const json::object& args) {
  // The command and its arguments are written as JSON, which is also valid JavaScript, so quotes
  // in them cannot break the script. A null or undefined result becomes null, which keeps the "ok"
  // key in the answer.
  std::string script = "return await window.__TESSARYN_IPC__.invoke(" + write_json(json::string(command)) + ", " +
                       write_json(args) + ").then((v) => ({ ok: v ?? null }), (e) => ({ error: String(e) }));";
  auto answer = shell.evaluate(label, script, 5s);
  if (!answer) return json::object{{"error", "no answer"}};
  return json::parse(*answer);
}

// Wraps an expected value as call() wraps a success, so whole answers can be compared and an error
// never passes for a value.
json::value ok(json::value v) { return json::object{{"ok", std::move(v)}}; }

TEST(WindowFacility, ReadsAndTitleOfTheCallingWindow) {
  fresh_home("winfac-reads");
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());

  // The title holds a dash outside ASCII, so reading it back also checks that the text keeps its
  // encoding both ways.
  EXPECT_EQ(call(shell, "main", "plugin:window|set_title", {{"value", "Pods – prod"}}), ok(nullptr));
  EXPECT_EQ(call(shell, "main", "plugin:window|title", {}), ok("Pods – prod"));

  // Sizes are physical pixels: the page's CSS size times its pixel ratio.
  auto page = shell.evaluate("main", "return [devicePixelRatio, innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];", 5s);
  ASSERT_TRUE(page);
  auto p = json::parse(*page).as_array();
  auto scale = call(shell, "main", "plugin:window|scale_factor", {});
  ASSERT_TRUE(scale.at("ok").is_number()) << scale;
  EXPECT_EQ(scale.at("ok").to_number<double>(), p[0].to_number<double>());
  auto inner = call(shell, "main", "plugin:window|inner_size", {});
  EXPECT_EQ(inner, ok(json::object{{"width", p[1].to_number<std::int64_t>()}, {"height", p[2].to_number<std::int64_t>()}}));
  // The comparison above only shows that shell and page agree; this one ties both to the display's
  // real size.
  EXPECT_EQ(inner, ok(json::object{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(call(shell, "main", "plugin:window|is_visible", {}), ok(true));
  EXPECT_EQ(call(shell, "main", "plugin:window|is_fullscreen", {}), ok(false));
  auto theme = call(shell, "main", "plugin:window|theme", {}).at("ok");
  EXPECT_TRUE(theme == "light" || theme == "dark") << theme;

  // The virtual display has one screen of 1920 by 1080.
  auto monitors = call(shell, "main", "plugin:window|available_monitors", {});
  ASSERT_TRUE(monitors.at("ok").is_array()) << monitors;
  ASSERT_EQ(monitors.at("ok").as_array().size(), 1u);
  auto primary = call(shell, "main", "plugin:window|primary_monitor", {});
  // With a single screen, the primary, the current and the only listed monitor must be the same
  // object, down to its fields.
  EXPECT_EQ(primary.at("ok"), monitors.at("ok").as_array()[0]);
  EXPECT_EQ(primary.at("ok").at("size"), json::parse(R"({"width":1920,"height":1080})"));
  EXPECT_EQ(primary.at("ok").at("position"), json::parse(R"({"x":0,"y":0})"));
  EXPECT_EQ(call(shell, "main", "plugin:window|current_monitor", {}), primary);

  EXPECT_EQ(call(shell, "main", "plugin:window|get_all_windows", {}), ok(json::array{"main"}));
  // A label in the arguments picks another window, so an unknown one has to be answered with an
  // error and not with the caller's title.
  EXPECT_EQ(call(shell, "main", "plugin:window|title", {{"label", "main-x"}}),
            json::parse(R"({"error":"window main-x not found"})"));
  EXPECT_EQ(call(shell, "main", "plugin:webview|internal_toggle_devtools", {}),
            json::parse(R"({"error":"plugin:webview|internal_toggle_devtools is not supported"})"));
}

TEST(WindowFacility, CreatedWindowLoadsItsPathAndClosesOnRequest) {
  fresh_home("winfac-create");
  // At twice the scale, logical options and physical answers differ.
  ::setenv("GDK_SCALE", "2", 1);
  // Declared before the app, so it is destroyed after it. It also runs when an assertion leaves
  // the test early, so the scale does not leak into later tests.
  struct Unset {
    ~Unset() { ::unsetenv("GDK_SCALE"); }
  } unset;
  auto app = start_app();
  auto& shell = *app->shell;
  ASSERT_FALSE(wait_for_root_text(shell, "main", "Select one or more contexts to get started").empty());
  const std::string label = "main-abcdefghij0123456789";
  // Sizes and positions are logical here, while the reads below answer in physical pixels.
  json::object options{{"label", label}, {"url", "/?skipAutoReconnect=true"}, {"title", "Second"},
                       {"width", 1000},  {"height", 700},  {"minWidth", 1000}, {"minHeight", 500},
                       {"x", 40.4},      {"y", 30},        {"resizable", true}, {"decorations", true},
                       {"visible", true}, {"fullscreen", false}, {"titleBarStyle", "overlay"}};
  EXPECT_EQ(call(shell, "main", "plugin:webview|create_webview_window", {{"options", options}}), ok(nullptr));
  // The new window has its own page and bridge, so it must have loaded before commands can be
  // called from it.
  ASSERT_FALSE(wait_for_root_text(shell, label, "Select one or more contexts to get started").empty());
  auto where = shell.evaluate(label, "return location.pathname + location.search;", 5s);
  // The evaluated string is JSON text, so its quotes are part of the answer.
  EXPECT_EQ(where.value_or(""), "\"/?skipAutoReconnect=true\"");
  // The picker gives the window its own title once it shows.
  EXPECT_EQ(call(shell, label, "plugin:window|title", {}), ok("Context Selector"));
  // Another window's state, read by naming it.
  EXPECT_EQ(call(shell, label, "plugin:window|scale_factor", {}), ok(2));
  // Asked from "main" about the other window: 1000 by 700 at scale 2 is 2000 by 1400.
  EXPECT_EQ(call(shell, "main", "plugin:window|inner_size", {{"label", label}}),
            ok(json::object{{"width", 2000}, {"height", 1400}}));
  // The fraction is dropped before scaling: 40.4 becomes 40 and then 80, where scaling first would
  // give 80.8. The 30 becomes 60.
  EXPECT_EQ(call(shell, "main", "plugin:window|outer_position", {{"label", label}}),
            ok(json::object{{"x", 80}, {"y", 60}}));
  auto monitor = call(shell, label, "plugin:window|current_monitor", {}).at("ok");
  // The monitor's size is physical already, so it stays 1920 by 1080 while its scale factor reads
  // 2.
  EXPECT_EQ(monitor.at("size"), json::parse(R"({"width":1920,"height":1080})")) << monitor;
  EXPECT_EQ(monitor.at("scaleFactor").to_number<double>(), 2.0) << monitor;
  auto all = call(shell, "main", "plugin:window|get_all_windows", {});
  EXPECT_EQ(all.at("ok").as_array().size(), 2u) << all;

  // Four refusals: a label in use, a full address, an address with two leading slashes, which
  // begins like a path but names another host, and a label without the dash after "main". The two
  // address cases use an acceptable label, so only the address can be the reason.
  struct Refused {
    json::object options;
    std::string error;
  } refused[] = {
      {{{"label", label}}, "a window labelled " + label + " already exists"},
      {{{"label", "main-other"}, {"url", "https://evil.example/"}},
       "the window address https://evil.example/ is not a path of the application"},
      {{{"label", "main-other"}, {"url", "//evil.example/x"}},
       "the window address //evil.example/x is not a path of the application"},
      {{{"label", "mainx"}}, "the window label mainx is not allowed"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(call(shell, "main", "plugin:webview|create_webview_window", {{"options", r.options}}),
              (json::object{{"error", r.error}}));
  // The count is still 2, so a refused request leaves no half-made window behind.
  EXPECT_EQ(shell.window_labels().size(), 2u);

  // Closing another window, as its close button does.
  EXPECT_EQ(call(shell, "main", "plugin:window|close", {{"label", label}}), ok(nullptr));
  // The command answers before the window is gone, so the loop is pumped until the label leaves
  // the list.
  ASSERT_TRUE(shell.pump_until([&] { return shell.window_labels().size() == 1; }, 10s));
  EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace tessaryn::window_testing
