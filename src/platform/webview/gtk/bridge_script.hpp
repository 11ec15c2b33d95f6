#pragma once
#include <string>
#include <string_view>

namespace tessaryn::webview::gtk {

// The bridge installed at document start in the top frame of the application's
// pages: window.__TESSARYN_IPC__ (invoke, channels, events) holding the key.
std::string bridge_script(std::string_view key, std::string_view label);

// The call that hands a batch of messages (a JSON array) to the page's bridge.
std::string delivery_script(std::string_view json_array);

// The body of the function that hands the page's bridge one string answer:
// its arguments are `head`, the text of its message up to the value, and
// `text`, the value.
std::string_view string_delivery_body();

}  // namespace tessaryn::webview::gtk
