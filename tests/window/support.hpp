#pragma once
// Window tests drive the real GTK shell with the application's own hooks and
// the embedded UI, in the virtual display the test runs in.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "platform/webview/gtk/gtk_shell.hpp"
#include "window/x_input.hpp"

namespace tessaryn::window_testing {

using namespace std::chrono_literals;
using webview::gtk::GtkShell;

// A fresh configuration and data directory for the test, through XDG_*.
std::filesystem::path fresh_home(const std::string& name);

struct RunningApp {
  std::shared_ptr<GtkShell> shell;
  std::vector<std::string> invoked;  // commands that reached the dispatcher
};

// Starts the application's shell (setup hook, window events, dispatcher).
std::unique_ptr<RunningApp> start_app();

// Waits until the window's root element shows the text; returns what it shows.
std::string wait_for_root_text(GtkShell& shell, const std::string& label, const std::string& needle,
                               std::chrono::milliseconds limit = 20s);

// Saves a picture of the whole display as TESSARYN_SCREENSHOT_DIR/{name}.png.
std::filesystem::path screenshot(const std::string& name);

}  // namespace tessaryn::window_testing
