#pragma once
// The proxy a connection goes through: an HTTP proxy (CONNECT tunnel) or a
// SOCKS5 proxy (socks5: the client resolves the target; socks5h: the proxy does).
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaryn::net {

struct ProxySettings {
  enum class Kind { Http, Socks5, Socks5h };
  Kind kind = Kind::Http;
  std::string host;
  std::uint16_t port = 0;
  std::string username;  // empty: no authentication
  std::string password;
};

// Parses "http://[user:pw@]host[:port]", "socks5://..." or "socks5h://...".
// Throws NetError (kind Other) for a text that is not a URL or names another scheme.
ProxySettings parse_proxy_url(std::string_view url);

}  // namespace tessaryn::net
