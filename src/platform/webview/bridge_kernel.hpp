#pragma once
// The part of the page bridge that both transports share, as script text: it
// defines `tessarynBridge(transport)`, which installs window.__TESSARYN_IPC__
// (calls, channels, event listeners and the menu shortcuts) and returns
// { deliver(batch), rejectAll(reason) } for the transport to use.
//
// The transport object has label() -> the window's label; post(id, cmd,
// args, fail) sends one call, fail(reason) rejects it when it cannot leave;
// optional refusal() -> a text that rejects every new call at once; and
// optional other(message) for the transport's own message kinds.
#include <string>

namespace tessaryn::webview {

std::string bridge_kernel_script();

}  // namespace tessaryn::webview
