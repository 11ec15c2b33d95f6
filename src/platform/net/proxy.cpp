/*
 * Turns the text of a proxy URL into settings, with the kind chosen by the scheme alone.
 */
#include "platform/net/proxy.hpp"

#include <fmt/format.h>

#include "platform/net/error.hpp"
#include "platform/net/url.hpp"

namespace tessaryn::net {

ProxySettings parse_proxy_url(std::string_view text) {
  auto url = parse_url(text);
  // The text goes through mask_userinfo because the message would otherwise repeat the URL's user
  // name and password.
  if (!url) fail(make_failure(FailureKind::Other, fmt::format("invalid proxy URL '{}'", mask_userinfo(text))));
  ProxySettings p;
  if (url->scheme == "http") {
    p.kind = ProxySettings::Kind::Http;
  } else if (url->scheme == "socks5") {
    p.kind = ProxySettings::Kind::Socks5;
  } else if (url->scheme == "socks5h") {
    p.kind = ProxySettings::Kind::Socks5h;
  } else {
    fail(make_failure(FailureKind::Other, fmt::format("unsupported proxy protocol '{}'", url->scheme)));
  }
  p.host = url->host;
  // A URL without a port gets its scheme's default.
  p.port = url->port.value_or(default_port(url->scheme));
  p.username = url->username;
  p.password = url->password;
  return p;
}

}  // namespace tessaryn::net
