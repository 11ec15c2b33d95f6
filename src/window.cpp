/*
 * Opens windows on the main thread and decides what closing and destroying them does. A close
 * request for the last open window is held back and the application is hidden after a delay
 * instead. Destroying a window cancels the resource watchers registered under its label, so the
 * label ties a window to its share of the registry.
 */
#include "window.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/panic.hpp"
#include "base/runtime.hpp"
#include "base/task.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

std::string random_label_suffix() {
  std::string out;
  // One draw of 32 bytes is nearly always enough; another follows if more than 20 of them are
  // rejected.
  while (out.size() < 12) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) panic("the system's random generator failed");
    for (unsigned char b : bytes) {
      // 248 = 4 * 62: larger values would favour the first letters.
      if (b >= 248 || out.size() == 12) continue;
      // Byte 62 wraps round to 'A', and 247, the largest one kept, gives '9'.
      out += kAlphabet[b % kAlphabet.size()];
    }
  }
  return out;
}

std::string next_window_label(const std::vector<std::string>& open_labels) {
  // Once "main" is closed, the next window takes that label again, even while "main-" windows are
  // open.
  if (std::find(open_labels.begin(), open_labels.end(), "main") == open_labels.end()) return "main";
  return "main-" + random_label_suffix();
}

WindowSpec window_spec(std::string label, std::string path) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.path = std::move(path);
  spec.title = "Tessaryn";
  spec.width = kWindowWidth;
  spec.height = kWindowHeight;
  spec.min_width = 800;
  spec.min_height = 400;
  return spec;
}

void create_window(const std::shared_ptr<AppHandle>& app, std::string path) {
  // The label is chosen inside the task, right before the window is built, so it reflects the
  // windows open then and not those at the time of the call.
  app->run_on_main([app, path = std::move(path)] {
    WindowSpec spec = window_spec(next_window_label(app->window_labels()), path);
    std::string error = app->build_window(spec);
    if (!error.empty()) logging::error(log_target::kWindow, "Failed to build new window: {}", error);
  });
}

void handle_window_event(const std::shared_ptr<AppHandle>& app, WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::CloseRequested: {
      // With other windows open the event stays untouched and the close goes ahead.
      if (app->window_labels().size() != 1) return;
      Millis delay = timings().window_close_delay;
      // A fullscreen window first goes back to the default size, centred, and the hiding then
      // waits for a delay of its own.
      if (app->is_fullscreen(event.label)) {
        app->leave_fullscreen(event.label);
        app->set_inner_size(event.label, kWindowWidth, kWindowHeight);
        app->center(event.label);
        delay = timings().fullscreen_window_close_delay;
      }
      // This returns at once; prevent_close keeps the window alive while the task waits.
      finish_window_close(app, delay);
      event.prevent_close = true;
      return;
    }
    case WindowEvent::Kind::Destroyed: {
      if (!app->state) return;
      auto registry = app->state->resource_watchers.lock("Failed to lock resource watchers");
      // The ids are copied first because cancel_watcher is handed the very registry the loop would
      // be walking.
      std::vector<std::string> ids;
      if (auto it = registry->watchers.find(event.label); it != registry->watchers.end())
        for (const auto& [id, tokens] : it->second) ids.push_back(id);
      for (const auto& id : ids) cancel_watcher(*registry, event.label, id);
      // Clearing the label's entries lets a later window named "main" start with none of them.
      registry->watchers.erase(event.label);
      registry->pending_aborts.erase(event.label);
      return;
    }
  }
}

void finish_window_close(std::shared_ptr<AppHandle> app, Millis delay) {
  // The values are passed as parameters because those live in the coroutine's frame; captures
  // would vanish with the temporary lambda before the timer ends.
  spawn_task(runtime_executor(), [](std::shared_ptr<AppHandle> app, Millis delay) -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
    co_await timer.async_wait(boost::asio::use_awaitable);
    app->run_on_main([app] { app->hide_application(); });
  }(std::move(app), delay));
}

}  // namespace tessaryn
