#pragma once
// The content security policy sent with every HTML answer. Its connect-src is
// formed per transport: the one IPC endpoint that transport uses, nothing else.
#include <span>
#include <string>
#include <string_view>

namespace tessaryn::webview {

// connect_sources: the transport's IPC endpoints, space separated; empty means
// the page may connect nowhere ("'none'").
std::string content_security_policy(std::span<const std::string_view> script_hashes,
                                    std::string_view connect_sources);

}  // namespace tessaryn::webview
