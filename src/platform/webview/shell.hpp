#pragma once
// What the application hands a desktop shell transport to run with: the
// embedded UI, the facilities' settings and the program's hooks.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.hpp"
#include "platform/webview/assets.hpp"
#include "platform/webview/menu_model.hpp"

namespace tessaryn::webview {

struct ShellOptions {
  std::string application_id;  // also the single-instance name
  std::string product_name;
  AboutInfo about;
  const AssetMap* assets = nullptr;
  std::vector<std::string_view> script_hashes;
  // The window-state facility's file; empty: window state is not kept.
  std::filesystem::path window_state_file;
  bool developer_extras = false;
  // Development builds may load the UI from the UI build tool's server
  // instead ("http://127.0.0.1:5173"); its origin is then the application's.
  std::string dev_url;

  // The setup hook: runs once on the main thread before the loop delivers
  // anything; a non-empty text fails the run with it.
  std::function<std::string(const std::shared_ptr<AppHandle>&)> setup;
  std::function<void(const std::shared_ptr<AppHandle>&, WindowEvent&)> window_event;
  // Every accepted invoke of a page, on the main thread.
  std::function<void(Invoke)> invoke;
  // A facility command that passed the permission check and that the shell
  // does not run itself; false when the program has no such facility.
  std::function<bool(Invoke&)> facility;
  // A click on one of the program's menu items, with its id; main thread.
  std::function<void(const std::shared_ptr<AppHandle>&, std::string_view id)> menu_event;
  // Quit: every window has been destroyed (its Destroyed event delivered);
  // the program stops what outlives windows before the loop ends. Main thread.
  std::function<void(const std::shared_ptr<AppHandle>&)> quit;
  // A later launch of the program, with its arguments.
  std::function<void(const std::shared_ptr<AppHandle>&, std::vector<std::string>)> second_launch;
};

// Runs the application on the calling thread until it ends; returns the
// error of the run, empty when it ended normally.
using ShellRunner = std::function<std::string(ShellOptions, int argc, char** argv)>;

// The origin the embedded UI is served from, and whether a URL belongs to an origin.
inline constexpr std::string_view kAppOrigin = "app://localhost";
bool is_url_of(std::string_view origin, std::string_view url);
inline bool is_app_url(std::string_view url) { return is_url_of(kAppOrigin, url); }

}  // namespace tessaryn::webview
