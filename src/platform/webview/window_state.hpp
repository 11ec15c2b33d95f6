#pragma once
// The window-state facility's file: per window label the inner size, the
// position, and whether the window was maximized or in full screen.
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
};
using WindowStates = std::map<std::string, WindowState>;

// What the file holds; entries that do not read are skipped, and a missing or
// broken file holds nothing.
WindowStates read_window_states(const std::filesystem::path& file);
// Replaces the file whole (temporary file, synced, renamed; mode 0600).
bool write_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace tessaryn::webview
