/*
 * Builds the policy by appending in a fixed order: each script hash goes into the still open
 * script-src, so the hashes must come before the semicolon that starts connect-src.
 */
#include "platform/webview/csp.hpp"

namespace tessaryn::webview {

std::string content_security_policy(std::span<const std::string_view> script_hashes,
                                    std::string_view connect_sources) {
  std::string csp = "default-src 'self' data:; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
                    "script-src 'self' 'unsafe-eval'";
  for (auto h : script_hashes) {
    csp += ' ';
    csp += h;
  }
  csp += "; connect-src ";
  csp += connect_sources.empty() ? std::string_view("'none'") : connect_sources;
  return csp;
}

}  // namespace tessaryn::webview
