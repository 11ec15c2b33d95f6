#pragma once
// The window-state facility's file: per window label the inner size, the
// position, whether the window was maximized or in full screen, and when a
// window with that label was last seen.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tessaryn::webview {

struct WindowState {
  int width = 0, height = 0;
  std::optional<int> x, y;  // not every display server tells a position
  bool maximized = false;
  bool fullscreen = false;
  std::int64_t seen = 0;  // seconds since the epoch; 0: not known
};
using WindowStates = std::map<std::string, WindowState>;

// Drops the entries of "main-..." windows not seen for the keeping span of the
// timings table; an entry not known to have been seen counts as seen now.
void forget_unseen_windows(WindowStates& states, std::chrono::system_clock::time_point now);
std::int64_t seen_stamp(std::chrono::system_clock::time_point now);

// What the file holds; entries that do not read are skipped, and a missing or
// broken file holds nothing.
WindowStates read_window_states(const std::filesystem::path& file);
// Replaces the file whole (temporary file, synced, renamed; mode 0600).
bool write_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace tessaryn::webview
