/*
 * Decides which connections skip the proxy. parse() cuts the list at its commas and tries each
 * item as a network first, then as a host with an optional port, and keeps the result as a typed
 * entry; an item that fits neither is dropped without an error. matches() reads the host as an
 * address once, answers true for loopback, then stops at the first entry that hits. Both sides go
 * through address_of, so addresses are compared as values and not as text.
 */
#include "platform/net/no_proxy.hpp"

#include <charconv>

#include "base/text.hpp"
#include "platform/net/url.hpp"

namespace tessaryn::net {

namespace ip = boost::asio::ip;

namespace {
// Brackets come off first, so "[::1]" and "::1" give the same address. The error-code overload
// makes a host name an ordinary nullopt instead of an exception.
std::optional<ip::address> address_of(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  boost::system::error_code ec;
  auto a = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return a;
}

std::optional<ProxyBypass::Network> network_of(std::string_view item) {
  auto slash = item.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto addr = address_of(item.substr(0, slash));
  if (!addr) return std::nullopt;
  std::string_view len_text = item.substr(slash + 1);
  unsigned len = 0;
  auto [p, ec] = std::from_chars(len_text.data(), len_text.data() + len_text.size(), len);
  if (ec != std::errc{} || p != len_text.data() + len_text.size()) return std::nullopt;
  try {
    if (addr->is_v4()) {
      if (len > 32) return std::nullopt;
      return ProxyBypass::Network{ip::make_network_v4(addr->to_v4(), static_cast<unsigned short>(len))};
    }
    if (len > 128) return std::nullopt;
    return ProxyBypass::Network{ip::make_network_v6(addr->to_v6(), static_cast<unsigned short>(len))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads an item as a URI reference: a full URL, host:port or a bare host.
struct HostPort {
  std::string host;
  std::optional<std::uint16_t> port;
};
std::optional<HostPort> host_port_of(std::string_view item) {
  if (item.find("://") != std::string_view::npos) {
    auto url = parse_url(item);
    if (!url) return std::nullopt;
    HostPort hp{url->host, url->port};
    // A URL without a port limits the entry to the default port of its scheme, not to every port
    // of the host.
    if (!hp.port && (url->scheme == "https" || url->scheme == "http")) hp.port = default_port(url->scheme);
    return hp;
  }
  // This has to come before the search for a colon, which would cut "fe80::1" into the host "fe80"
  // and the port text ":1".
  if (address_of(item)) return HostPort{std::string(item), std::nullopt};  // a bare IPv6 address
  std::string_view host = item;
  std::string_view port_text;
  if (!item.empty() && item.front() == '[') {
    auto close = item.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = item.substr(0, close + 1);
    std::string_view after = item.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else if (auto colon = item.find(':'); colon != std::string_view::npos) {
    host = item.substr(0, colon);
    port_text = item.substr(colon + 1);
  }
  if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return std::nullopt;
  HostPort hp{std::string(host), std::nullopt};
  // item.back() catches a colon with nothing after it: "host:" leaves port_text empty yet is
  // rejected, while "host" passes without a port. item cannot be empty here, because host was cut
  // from it and is not empty.
  if (!port_text.empty() || item.back() == ':') {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), v);
    if (port_text.empty() || ec != std::errc{} || p != port_text.data() + port_text.size() || v > 65535)
      return std::nullopt;
    hp.port = static_cast<std::uint16_t>(v);
  }
  return hp;
}

bool is_loopback(const ip::address& a) {
  if (a.is_v4()) return (a.to_v4().to_uint() >> 24) == 127;
  return a.to_v6().is_loopback() || (a.to_v6().is_v4_mapped() && (ip::make_address_v4(ip::v4_mapped, a.to_v6()).to_uint() >> 24) == 127);
}

bool in_network(const ProxyBypass::Network& n, const ip::address& a) {
  if (const auto* v4 = std::get_if<ip::network_v4>(&n.net)) {
    if (!a.is_v4()) return false;
    auto mask = v4->netmask().to_uint();
    return (a.to_v4().to_uint() & mask) == (v4->network().to_uint() & mask);
  }
  const auto& v6 = std::get<ip::network_v6>(n.net);
  if (!a.is_v6()) return false;
  auto bytes = a.to_v6().to_bytes();
  auto net = v6.network().to_bytes();
  unsigned bits = v6.prefix_length();
  // Compares the prefix byte by byte. For a /12 the first byte takes 8 bits with mask 0xFF and the
  // second the remaining 4 with mask 0xF0; a /0 compares nothing and matches every IPv6 address.
  for (unsigned i = 0; i < 16 && bits > 0; ++i) {
    unsigned take = bits >= 8 ? 8 : bits;
    auto mask = static_cast<unsigned char>(0xFF << (8 - take));
    if ((bytes[i] & mask) != (net[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

ProxyBypass ProxyBypass::parse(std::string_view list) {
  ProxyBypass out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string_view item = trim_ascii(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
    start = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
    if (item.empty()) continue;
    if (auto n = network_of(item)) {
      out.entries_.emplace_back(*n);
      continue;
    }
    auto hp = host_port_of(item);
    if (!hp) continue;
    if (auto a = address_of(hp->host)) {
      out.entries_.emplace_back(Address{*a, hp->port});
    } else if (item == "*") {
      out.entries_.emplace_back(Wildcard{});
    } else {
      std::string name = hp->host;
      // Only the star goes: "*.example.com" becomes ".example.com", whose leading dot then makes
      // it match subdomains but not example.com itself.
      if (name.size() >= 2 && name[0] == '*' && name[1] == '.') name.erase(0, 1);
      bool suffix_only = !name.empty() && name[0] == '.';
      out.entries_.emplace_back(Name{std::move(name), suffix_only, hp->port});
    }
  }
  return out;
}

bool ProxyBypass::matches(std::string_view host, std::uint16_t port) const {
  auto addr = address_of(host);
  if (addr && is_loopback(*addr)) return true;
  for (const auto& entry : entries_) {
    bool hit = std::visit(
        [&](const auto& e) -> bool {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, Network>) {
            // addr is empty for a host name, which is not resolved here, so network and address
            // entries cannot match one.
            return addr && in_network(e, *addr);
          } else if constexpr (std::is_same_v<T, Address>) {
            return addr && *addr == e.address && (!e.port || *e.port == port);
          } else if constexpr (std::is_same_v<T, Wildcard>) {
            return true;
          } else {
            if (e.port && *e.port != port) return false;
            if (e.suffix_only) return ends_with(host, e.name);
            // The added dot keeps the match on label boundaries: "example.com" takes
            // "a.example.com" but not "badexample.com".
            return host == e.name || ends_with(host, "." + e.name);
          }
        },
        entry);
    if (hit) return true;
  }
  return false;
}

}  // namespace tessaryn::net
