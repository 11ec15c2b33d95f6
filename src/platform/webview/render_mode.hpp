#pragma once
// Whether the web view draws with a GPU or in software (Mesa's llvmpipe or
// softpipe, as in a VM without a GPU or on a virtual display). In software,
// hardware acceleration only adds a compositor that costs memory and start-up
// time, so the web view is told not to use it.
#include <string>

namespace tessaryn::webview {

struct RenderFacts {
  std::string libgl_always_software;  // the variable's value, "" when unset
  bool render_node = false;           // a DRM render node this process may open
  bool x11 = false;                   // the display is an X server
  bool x11_direct_rendering = false;  // that server offers DRI3 or DRI2
};

bool renders_in_software(const RenderFacts& facts);

// The facts of this machine, but for the display's own: whether a DRM render
// node may be opened, and the Mesa variable.
RenderFacts machine_render_facts();

}  // namespace tessaryn::webview
