#pragma once
// Application windows: opening them with their labels, and what closing and
// destroying one does.
#include <memory>
#include <string>
#include <vector>

#include "base/timings.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

inline constexpr int kWindowWidth = 1920;
inline constexpr int kWindowHeight = 1080;

// 12 letters and digits, each drawn uniformly with the system's CSPRNG.
std::string random_label_suffix();

// "main" while no window has that label, else "main-" and 12 random characters.
std::string next_window_label(const std::vector<std::string>& open_labels);

WindowSpec window_spec(std::string label, std::string path);

// Opens one window at the path of the web UI (empty: its start page). Callable
// from any thread; the window is built on the main thread. A failure is logged.
void create_window(const std::shared_ptr<AppHandle>& app, std::string path);

// The window-event handler; main thread.
void handle_window_event(const std::shared_ptr<AppHandle>& app, WindowEvent& event);

// Waits for the delay on the runtime, then hides the application.
void finish_window_close(std::shared_ptr<AppHandle> app, Millis delay);

}  // namespace tessaryn
