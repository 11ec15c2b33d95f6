#pragma once
// What the browser transport adds to the application's pages: the bridge
// script (window.__TESSARYN_IPC__ over one WebSocket per page, held by a
// worker of the page), the worker's script, the tag that loads the bridge
// first in every HTML answer, and the transport's own paths.
#include <string>
#include <string_view>

namespace tessaryn::webview::browser {

inline constexpr std::string_view kScriptPath = "/__tessaryn/bridge.js";
inline constexpr std::string_view kSocketPath = "/__tessaryn/ipc";
inline constexpr std::string_view kWorkerPath = "/__tessaryn/socket.js";
// Test-only: filling the file dialogs' answers and opening windows with a chosen label.
inline constexpr std::string_view kTestControlPath = "/__tessaryn/test";

// The bridge script; the same for every page (the key and label come from
// the page's address).
std::string page_script();
// The script of the worker that holds the page's socket.
std::string socket_worker_script();

// The HTML with the bridge script's tag as the first element of its head.
std::string with_page_script(std::string html);

}  // namespace tessaryn::webview::browser
