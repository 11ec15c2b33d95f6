/*
 * Splits an absolute URL into its parts and turns them into the endpoint that a connection goes
 * to. parse_url cuts from the outside in: scheme, authority, user information, host and port, then
 * path and query. endpoint_of and default_port compare schemes exactly and so rely on parse_url
 * having lowered the case. mask_userinfo uses parse_url to decide where an '@' counts as the end
 * of user information.
 */
#include "platform/net/url.hpp"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/net/encode.hpp"

namespace tessaryn::net {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool valid_scheme(std::string_view s) {
  // The casts matter: a negative char passed to isalpha or isalnum is undefined behaviour.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}
}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  Url url;
  auto colon = text.find("://");
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);
  auto auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view tail = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

  // The last '@' ends the user information and the first ':' in it ends the user name, so
  // "user:p@ss@host" gives "user", "p@ss" and "host". Decoding comes after the split, so an
  // encoded "%3A" in the user name does not count as the separator.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.has_userinfo = true;
    std::string_view info = authority.substr(0, at);
    auto sep = info.find(':');
    url.username = percent_decode(info.substr(0, sep));
    if (sep != std::string_view::npos) url.password = percent_decode(info.substr(sep + 1));
    authority = authority.substr(at + 1);
  }
  std::string_view port_text;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    auto sep = authority.rfind(':');
    url.host = std::string(authority.substr(0, sep));
    if (sep != std::string_view::npos) port_text = authority.substr(sep + 1);
  }
  if (url.host.empty()) return std::nullopt;
  // An empty port, as in "host:", leaves url.port unset.
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // All of the text must be digits, so "80x" fails. The range is tested before the cast, which
    // would turn 70000 into 4464.
    if (ec != std::errc{} || p != port_text.data() + port_text.size() || value > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(value);
  }
  // The fragment goes first, so that a '?' inside it does not start a query.
  auto hash = tail.find('#');
  if (hash != std::string_view::npos) tail = tail.substr(0, hash);
  auto q = tail.find('?');
  url.path = std::string(tail.substr(0, q));
  if (q != std::string_view::npos) url.query = std::string(tail.substr(q + 1));
  return url;
}

std::string mask_userinfo(std::string_view text) {
  auto scheme_end = text.find("://");
  std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::size_t at = std::string_view::npos;
  if (auto url = parse_url(text)) {
    if (url->has_userinfo) at = text.substr(0, text.find_first_of("/?#", start)).rfind('@');
  } else {
    at = text.rfind('@');
  }
  if (at == std::string_view::npos || at < start) return std::string(text);
  return std::string(text.substr(0, start)) + "***" + std::string(text.substr(at));
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "socks5" || scheme == "socks5h") return 1080;
  return 0;
}

bool is_ip_literal(std::string_view host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(host), ec);
  return !ec;
}

std::string Endpoint::authority() const {
  // Names and IPv4 addresses have no ':', so one marks an IPv6 address: "::1" with port 6443 gives
  // "[::1]:6443".
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

std::string Endpoint::host_header() const {
  if (port == (tls ? 443 : 80)) return host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return authority();
}

std::optional<Endpoint> endpoint_of(const Url& url) {
  if (url.scheme != "https" && url.scheme != "http") return std::nullopt;
  Endpoint e;
  e.tls = url.scheme == "https";
  e.host = url.host;
  e.port = url.port.value_or(default_port(url.scheme));
  return e;
}

}  // namespace tessaryn::net
