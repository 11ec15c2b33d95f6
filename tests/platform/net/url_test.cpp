#include "platform/net/url.hpp"

#include <gtest/gtest.h>

namespace tessaryn::net {
namespace {

TEST(UrlMask, UserInformationNeverSurvives) {
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"http://user:hunter2@proxy:8080", "http://***@proxy:8080"},
      {"socks5://user@proxy", "socks5://***@proxy"},
      {"http://user:p@ss@proxy:8080/x?y=1", "http://***@proxy:8080/x?y=1"},
      // Not URLs: everything after the scheme up to the last '@' goes.
      {"http://user:hunter2@proxy:notaport", "http://***@proxy:notaport"},
      {"http://user:pa/ss@proxy", "http://***@proxy"},
      {"user:hunter2@proxy:3128", "***@proxy:3128"},
      // Nothing to mask.
      {"https://10.0.0.1:6443/api", "https://10.0.0.1:6443/api"},
      {"https://host/path@not-userinfo", "https://host/path@not-userinfo"},
      {"not a url", "not a url"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_userinfo(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace tessaryn::net
