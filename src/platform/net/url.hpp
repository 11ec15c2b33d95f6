#pragma once
// The parts of an absolute URL ("https://user:pw@[::1]:6443/base?x=1") that
// connections need, and the endpoint a connection goes to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::net {

struct Url {
  std::string scheme;    // lower case
  std::string username;  // percent-decoded
  std::string password;  // percent-decoded
  bool has_userinfo = false;
  std::string host;      // without IPv6 brackets
  std::optional<std::uint16_t> port;
  std::string path;      // from the first '/' up to '?' or '#', as written ("" when absent)
  std::string query;     // after '?' up to '#', as written, without the '?'
};

// nullopt when the text is not an absolute URL with a scheme and a host, or the port is not a number.
std::optional<Url> parse_url(std::string_view text);

// The text with a URL's user information ("user:password@") replaced by
// "***@", for texts that go into messages. A text that does not read as a URL
// is masked from after its scheme (or its start) up to its last '@', so that a
// malformed address gives away nothing either.
std::string mask_userinfo(std::string_view text);

// 443 for https and wss, 80 for http and ws, 1080 for socks5 and socks5h, 0 otherwise.
std::uint16_t default_port(std::string_view scheme);

struct Endpoint {
  bool tls = true;
  std::string host;  // name or address, without brackets
  std::uint16_t port = 443;

  // "host:port" (IPv6 in brackets), the form CONNECT and the Host header use.
  std::string authority() const;
  // The Host header: the authority without the port when it is the scheme's default.
  std::string host_header() const;
  bool operator==(const Endpoint&) const = default;
};

// The endpoint of an http or https URL; nullopt for other schemes.
std::optional<Endpoint> endpoint_of(const Url& url);

// True when host is an IPv4 or IPv6 address literal (without brackets).
bool is_ip_literal(std::string_view host);

}  // namespace tessaryn::net
