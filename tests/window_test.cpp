/*
 * Tests window labelling, window creation, window events and application setup against a fake app
 * handle, so no real window opens. WindowedApp answers queries from plain fields the tests set,
 * and logs shell operations in call order under a mutex, because they may arrive from another
 * thread. Timings and the dock's app handle outlive a single test, so the close test restores the
 * timings, and the setup test expects its own app to be the first handle stored.
 */
#include "window.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app.hpp"
#include "dock.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

// A handle with windows that records the shell operations asked of it.
class WindowedApp : public testing::TestApp {
 public:
  std::vector<std::string> labels;
  std::vector<WindowSpec> built;
  bool fullscreen = false;

  std::vector<std::string> window_labels() override { return labels; }
  std::string build_window(const WindowSpec& spec) override {
    built.push_back(spec);
    // Listing the new label makes the next create_window find "main" taken and pick a suffixed
    // label.
    labels.push_back(spec.label);
    return {};
  }
  // Gives the same answer for each label, and leave_fullscreen only records its call, so the flag
  // stays as the test set it.
  bool is_fullscreen(std::string_view) override { return fullscreen; }
  void leave_fullscreen(std::string_view label) override { record("leave_fullscreen " + std::string(label)); }
  void set_inner_size(std::string_view label, int w, int h) override {
    record(fmt::format("set_inner_size {} {}x{}", label, w, h));
  }
  void center(std::string_view label) override { record("center " + std::string(label)); }
  void hide_application() override { record("hide"); }

  std::vector<std::string> ops() {
    std::lock_guard lk(m);
    return ops_;
  }
  // Searches the whole log, so an operation recorded before the wait began also counts. Returns
  // false after ten seconds without it.
  bool wait_for(const std::string& op) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(10),
                       [&] { return std::find(ops_.begin(), ops_.end(), op) != ops_.end(); });
  }

 private:
  void record(std::string op) {
    std::lock_guard lk(m);
    ops_.push_back(std::move(op));
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> ops_;
};

TEST(WindowLabels, MainFirstThenMainWithTwelveRandomCharacters) {
  EXPECT_EQ(next_window_label({}), "main");
  // A suffixed window does not reserve the plain name: "main" is handed out whenever it is free.
  EXPECT_EQ(next_window_label({"main-abcdefghijkl"}), "main");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string label = next_window_label({"main"});
    // 17 is the 5 characters of "main-" plus 12 random ones.
    ASSERT_EQ(label.size(), 17u);
    EXPECT_EQ(label.substr(0, 5), "main-");
    EXPECT_EQ(label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 5),
              std::string::npos);
    seen.insert(label);
  }
  // With 62 possible characters in 12 places, a repeat within 200 labels points to a broken
  // generator, not to chance.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(WindowLabels, CreatedWindowsGetTheWindowSettings) {
  auto app = std::make_shared<WindowedApp>();
  create_window(app, "");
  create_window(app, "/explore/ctx?path=/v1/Pod");
  ASSERT_EQ(app->built.size(), 2u);
  const WindowSpec& first = app->built[0];
  EXPECT_EQ(first.label, "main");
  EXPECT_EQ(first.path, "");
  EXPECT_EQ(first.title, "Tessaryn");
  EXPECT_EQ(std::tie(first.width, first.height, first.min_width, first.min_height), std::make_tuple(1920, 1080, 800, 400));
  EXPECT_EQ(app->built[1].label.substr(0, 5), "main-");
  EXPECT_EQ(app->built[1].path, "/explore/ctx?path=/v1/Pod");
}

struct CloseCase {
  std::vector<std::string> open;
  bool fullscreen;
  bool prevented;
  std::vector<std::string> ops;  // up to and including the hide
};

TEST(WindowEvents, CloseOfTheLastWindowHidesTheApplication) {
  Timings t;
  // Millisecond delays keep the cases quick.
  t.window_close_delay = Millis(1);
  t.fullscreen_window_close_delay = Millis(2);
  set_timings(t);
  CloseCase cases[] = {
      {{"main", "main-x"}, false, false, {}},
      {{"main"}, false, true, {"hide"}},
      {{"main"}, true, true, {"leave_fullscreen main", "set_inner_size main 1920x1080", "center main", "hide"}},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<WindowedApp>();
    app->labels = c.open;
    app->fullscreen = c.fullscreen;
    WindowEvent event{WindowEvent::Kind::CloseRequested, "main", false};
    handle_window_event(app, event);
    EXPECT_EQ(event.prevent_close, c.prevented);
    // The hide is the last expected operation, so once it is logged the whole sequence can be
    // compared.
    if (!c.ops.empty()) EXPECT_TRUE(app->wait_for("hide"));
    EXPECT_EQ(app->ops(), c.ops);
  }
  // The loop uses only EXPECT checks, which do not return early, so the defaults come back even
  // after a failed case.
  set_timings(Timings{});
}

TEST(WindowEvents, DestroyedWindowTakesOnlyItsWatchersAndPendingAborts) {
  auto app = std::make_shared<WindowedApp>();
  CancellationToken a1, a2, b1;
  {
    // The lock ends with this block, before the handler has to change the same registry.
    auto reg = app->state->resource_watchers.lock("test");
    register_watcher(*reg, "main-a", "w1", a1);
    register_watcher(*reg, "main-a", "w2", a2);
    // Reuses the id "w1" under another window to show that watchers are told apart by window as
    // well as id.
    register_watcher(*reg, "main-b", "w1", b1);
    // No watcher "early" is registered, so the cancel is kept as a pending abort for that window.
    cancel_watcher(*reg, "main-a", "early");
    cancel_watcher(*reg, "main-b", "early");
  }
  WindowEvent event{WindowEvent::Kind::Destroyed, "main-a", false};
  handle_window_event(app, event);
  EXPECT_TRUE(a1.is_cancelled());
  EXPECT_TRUE(a2.is_cancelled());
  EXPECT_FALSE(b1.is_cancelled());
  auto reg = app->state->resource_watchers.lock("test");
  EXPECT_FALSE(reg->watchers.contains("main-a"));
  EXPECT_FALSE(reg->pending_aborts.contains("main-a"));
  EXPECT_EQ(reg->pending_aborts["main-b"], std::set<std::string>{"early"});
}

TEST(SetupHook, BuildsTheStateOpensMainAndKeepsRegisteredState) {
  auto app = std::make_shared<WindowedApp>();
  // Cleared so that setup_app has to build both itself.
  app->state = nullptr;
  app->metrics = nullptr;
  AppContext ctx;
  EXPECT_EQ(setup_app(app, ctx), "");
  ASSERT_TRUE(app->state && app->metrics && app->node_counts && app->terminals);
  EXPECT_EQ(app->state->device_id.size(), 64u);
  EXPECT_TRUE(app->state->user_agent.starts_with("tessaryn/1.21.6; ("));
  EXPECT_TRUE(app->state->user_agent.ends_with("; webview/unknown)"));
  ASSERT_EQ(app->built.size(), 1u);
  EXPECT_EQ(app->built[0].label, "main");
  EXPECT_EQ(app->paths.config_dir.filename(), ctx.identifier);
  EXPECT_EQ(dock_app_handle(), app);
  // A second run keeps what is registered and the stored handle.
  auto state = app->state;
  auto other = std::make_shared<WindowedApp>();
  // Sharing the first app's state lets the check below tell a kept state from a rebuilt one.
  other->state = state;
  setup_app(other, ctx);
  EXPECT_EQ(other->state, state);
  EXPECT_EQ(dock_app_handle(), app);
}

}  // namespace
}  // namespace tessaryn
