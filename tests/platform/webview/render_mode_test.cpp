/*
 * Runs a table of graphics setups through renders_in_software and checks which ones fall back to
 * software drawing.
 */
#include "platform/webview/render_mode.hpp"

#include <gtest/gtest.h>

namespace tessaryn::webview {
namespace {

TEST(RenderMode, SoftwareWithoutAGpuToDrawOn) {
  struct Case {
    const char* name;
    RenderFacts facts;
    bool software;
  };
  // The direct rendering flag counts only with an X server: the Wayland row has it false and still
  // uses the GPU. An empty, "0" or "false" Mesa variable forces nothing.
  const Case cases[] = {
      {"render node, Wayland", {"", true, false, false}, false},
      {"render node, X server with direct rendering", {"", true, true, true}, false},
      {"render node, virtual X server", {"", true, true, false}, true},
      {"no render node", {"", false, false, false}, true},
      {"Mesa told to draw in software", {"1", true, true, true}, true},
      {"Mesa variable off", {"0", true, true, true}, false},
      {"Mesa variable false", {"false", true, false, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(renders_in_software(c.facts), c.software) << c.name;
}

}  // namespace
}  // namespace tessaryn::webview
