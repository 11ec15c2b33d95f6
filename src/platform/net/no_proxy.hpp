#pragma once
// The proxy bypass list of NO_PROXY / no_proxy: comma-separated entries of
// networks (10.0.0.0/8), addresses (10.1.2.3, [::1]:6443), host names and
// domain suffixes (example.com, .example.com, *.example.com), optionally with
// a port or a scheme that implies one, and "*" for every host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

namespace tessaryn::net {

class ProxyBypass {
 public:
  struct Network {
    std::variant<boost::asio::ip::network_v4, boost::asio::ip::network_v6> net;
  };
  struct Address {
    boost::asio::ip::address address;
    std::optional<std::uint16_t> port;
  };
  struct Wildcard {};
  struct Name {
    std::string name;          // as written, '*' of "*." removed
    bool suffix_only = false;  // began with '.': matches only hosts ending with it
    std::optional<std::uint16_t> port;
  };
  using Entry = std::variant<Network, Address, Wildcard, Name>;

  // Items that parse as none of the forms are left out.
  static ProxyBypass parse(std::string_view list);

  const std::vector<Entry>& entries() const { return entries_; }

  // Whether a connection to host:port goes around the proxy. A loopback
  // address (127.0.0.0/8, ::1) always does. host may carry IPv6 brackets.
  bool matches(std::string_view host, std::uint16_t port) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace tessaryn::net
