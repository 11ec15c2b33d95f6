#pragma once
// The web UI embedded into the executable (generated from the UI build).
#include "platform/webview/assets.hpp"

namespace tessaryn::generated {
const webview::AssetMap& ui_assets();
}
