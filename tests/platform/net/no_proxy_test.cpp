#include "platform/net/no_proxy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/error.hpp"
#include "platform/net/proxy.hpp"

namespace tessaryn::net {
namespace {

TEST(NetNoProxy, MatchesHostsAddressesNetworksAndPorts) {
  struct Case {
    const char* list;
    const char* host;
    std::uint16_t port;
    bool bypass;
  } cases[] = {
      {"10.0.0.0/8", "10.1.2.3", 6443, true},
      {"10.0.0.0/8", "11.1.2.3", 6443, false},
      {"10.1.2.3:443", "10.1.2.3", 6443, false},  // the ports differ
      {"10.1.2.3", "10.1.2.3", 6443, true},
      {"https://10.1.2.3", "10.1.2.3", 443, true},
      {"http://10.1.2.3", "10.1.2.3", 443, false},
      {"example.com", "example.com", 443, true},
      {"example.com", "api.example.com", 443, true},
      {"example.com", "badexample.com", 443, false},
      {".example.com", "example.com", 443, false},
      {".example.com", "api.example.com", 443, true},
      {"*.example.com", "api.example.com", 443, true},
      {"*.example.com", "example.com", 443, false},
      {"example.com:6443", "api.example.com", 6443, true},
      {"example.com:6443", "api.example.com", 443, false},
      {"Example.com", "example.com", 443, false},  // letter case counts
      {"*", "anything.test", 1, true},
      {"other.test", "127.0.0.1", 6443, true},  // loopback always bypasses
      {"other.test", "127.8.9.10", 6443, true},
      {"other.test", "::1", 6443, true},
      {"fd00::/8", "[fd00::5]", 443, true},
      {"[fd00::5]:443", "fd00::5", 443, true},
      {"fd00::5", "fd00::6", 443, false},
      {" a.test , b.test ", "b.test", 443, true},
      {"a.test:notaport,b.test", "a.test", 443, false},  // an item that does not parse is left out
      {"", "a.test", 443, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProxyBypass::parse(c.list).matches(c.host, c.port), c.bypass) << c.list << " / " << c.host << ":" << c.port;
}

TEST(NetProxy, UrlsOfTheSupportedKinds) {
  auto http = parse_proxy_url("http://user:p%40ss@proxy.test:3128");
  EXPECT_EQ(http.kind, ProxySettings::Kind::Http);
  EXPECT_EQ(http.host, "proxy.test");
  EXPECT_EQ(http.port, 3128);
  EXPECT_EQ(http.password, "p@ss");
  EXPECT_EQ(parse_proxy_url("socks5://127.0.0.1").port, 1080);
  EXPECT_EQ(parse_proxy_url("socks5h://h:1").kind, ProxySettings::Kind::Socks5h);
  for (const char* bad : {"ftp://proxy:21", "proxy.test:3128"}) {
    try {
      parse_proxy_url(bad);
      ADD_FAILURE() << bad;
    } catch (const NetError& e) {
      EXPECT_EQ(e.failure->kind, FailureKind::Other);
    }
  }
}

}  // namespace
}  // namespace tessaryn::net
