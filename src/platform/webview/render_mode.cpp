/*
 * Answers whether drawing happens without a GPU from a set of facts, and gathers those the machine
 * itself can tell; the two X server facts stay false here, so the caller sets them before asking.
 */
#include "platform/webview/render_mode.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessaryn::webview {

bool renders_in_software(const RenderFacts& facts) {
  if (!facts.libgl_always_software.empty() && facts.libgl_always_software != "0" &&
      facts.libgl_always_software != "false")
    return true;
  if (!facts.render_node) return true;
  // Direct rendering matters only under X11.
  return facts.x11 && !facts.x11_direct_rendering;
}

RenderFacts machine_render_facts() {
  RenderFacts facts;
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.libgl_always_software = v;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      facts.render_node = true;
      break;
    }
  }
  return facts;
}

}  // namespace tessaryn::webview
