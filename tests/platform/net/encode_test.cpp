/*
 * Checks that percent-encoding and decoding undo each other, and that a URL splits into decoded
 * parts from which an endpoint can be derived.
 */
#include "platform/net/encode.hpp"

#include <gtest/gtest.h>

#include "platform/net/url.hpp"

namespace tessaryn::net {
namespace {

TEST(NetEncode, SegmentsAndQueryValuesKeepOnlyUnreserved) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"my-pod_1.x~", "my-pod_1.x~"},
      {"a+b", "a%2Bb"},  // a bare '+' would read as a space
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"..", ".."},
      {"system:masters", "system%3Amasters"},
      {"app in (web,db)", "app%20in%20%28web%2Cdb%29"},
      {"\xC3\xA9", "%C3%A9"},
      {"?&=#%", "%3F%26%3D%23%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_path_segment(c.in), c.out) << c.in;
    EXPECT_EQ(encode_query_value(c.in), c.out) << c.in;
    EXPECT_EQ(percent_decode(c.out), c.in) << c.out;
  }
  EXPECT_EQ(query_string({}), "");
  EXPECT_EQ(query_string({{"labelSelector", "a=b+c"}, {"limit", "5"}}), "?labelSelector=a%3Db%2Bc&limit=5");
  // A percent sign without two hex digits after it is kept as it stands.
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

TEST(NetUrl, PartsOfAbsoluteUrls) {
  // The user info is split before it is decoded, so "p%3Aw" yields "p:w". The host loses its
  // brackets, and authority() puts them back.
  auto u = parse_url("HTTPS://us%40r:p%3Aw@[::1]:6443/base/path?x=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "us@r");
  EXPECT_EQ(u->password, "p:w");
  EXPECT_EQ(u->host, "::1");
  EXPECT_EQ(u->port, 6443);
  EXPECT_EQ(u->path, "/base/path");
  EXPECT_EQ(u->query, "x=1");
  auto ep = endpoint_of(*u);
  ASSERT_TRUE(ep);
  EXPECT_EQ(ep->authority(), "[::1]:6443");

  auto plain = parse_url("http://example.com");
  ASSERT_TRUE(plain);
  // Without a port, http gets 80, and host_header() leaves a default port out.
  EXPECT_EQ(endpoint_of(*plain)->port, 80);
  EXPECT_EQ(endpoint_of(*plain)->host_header(), "example.com");
  // This URL parses, but its scheme gives no endpoint.
  EXPECT_FALSE(endpoint_of(*parse_url("socks5://proxy")));

  // Among these, 99999 exceeds the largest port, 65535, and a scheme cannot start with a digit.
  for (const char* bad : {"example.com", "https://", "https://host:99999", "https://host:12a", "1http://x", "https://[::1"})
    EXPECT_FALSE(parse_url(bad)) << bad;
}

}  // namespace
}  // namespace tessaryn::net
