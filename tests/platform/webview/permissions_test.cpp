/*
 * Pins down which page calls and open targets are let through, by window label, full command name
 * and whether the page is the application's own. check_facility_call answers with an empty string
 * for a grant and a refusal text otherwise, so the tests compare against empty.
 */
#include "platform/webview/permissions.hpp"

#include <gtest/gtest.h>

#include "app_context.hpp"

namespace tessaryn::webview {
namespace {

TEST(Permissions, LabelsMatchMainAndMainDashOnly) {
  struct Case {
    const char* label;
    bool granted;
  } cases[] = {{"main", true},     {"main-", true},  {"main-x", true}, {"main-abcdefghijkl", true},
               {"mainx", false},   {"main_x", false}, {"Main", false}, {"", false},
               {"other-main", false}, {"xmain-1", false}};
  for (const auto& c : cases)
    EXPECT_EQ(check_facility_call("plugin:clipboard|write_text", c.label, true).empty(), c.granted) << c.label;
}

TEST(Permissions, TableDecidesByFullName) {
  EXPECT_EQ(check_facility_call("plugin:clipboard|read_text", "main", true), "");
  EXPECT_EQ(check_facility_call("plugin:clipboard|read_image", "main", true),
            "plugin:clipboard|read_image not allowed");
  EXPECT_NE(check_facility_call("plugin:fs|read_file", "main", true), "");
  EXPECT_NE(check_facility_call("plugin:shell|execute", "main", true), "");
  EXPECT_NE(check_facility_call("plugin:window|set_size", "main", true), "");
  EXPECT_NE(check_facility_call("plugin:log", "main", true), "");
  // A grant also needs one of the application's own pages.
  EXPECT_NE(check_facility_call("plugin:clipboard|read_text", "main", false), "");
  // The sum over the whole grant table is fixed, so adding or removing a single command fails here
  // until the number is changed along with it.
  std::size_t total = 0;
  for (const auto& g : facility_grants()) total += g.commands.size();
  EXPECT_EQ(total, 140u);
}

TEST(Permissions, OpenerScopeAndShellOpenPattern) {
  for (const char* url : {"https://example.com/a", "http://x", "mailto:a@b.c", "tel:+1"})
    EXPECT_TRUE(opener_admits(url)) << url;
  // The last target differs from an admitted one only in case: the scheme is matched
  // case-sensitively.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTPS://x"})
    EXPECT_FALSE(opener_admits(url)) << url;
}

TEST(Permissions, ShellOpenMatchesTheConfiguredPattern) {
  const ShellOpenScope scope(app_context().shell_open_pattern);
  for (const char* t : {"file:///tmp/a.txt", "https://example.com", "http://a/b"}) EXPECT_TRUE(scope.admits(t)) << t;
  // The whole target must match, not a part of it.
  for (const char* t : {"mailto:a@b.c", "https://", "https://x", "javascript:x//https://example.com", "xfile://a",
                        "https://-evil"})
    EXPECT_FALSE(scope.admits(t)) << t;
  // Long targets: one that a backtracking matcher recursed through per
  // character is matched; beyond the bound a target is refused unread.
  std::string long_host = "https://a" + std::string(60'000, 'b');
  EXPECT_TRUE(scope.admits(long_host));
  std::string at_bound = "https://a" + std::string(kMaxShellOpenTarget - 9, 'b');
  EXPECT_TRUE(scope.admits(at_bound));
  EXPECT_FALSE(scope.admits(at_bound + "b"));
  EXPECT_FALSE(scope.admits("https://a" + std::string(1 << 20, 'b')));
  // A pattern that does not compile admits nothing, and neither construction nor the call throws.
  EXPECT_FALSE(ShellOpenScope("((unclosed").admits("https://example.com"));
}

TEST(Permissions, GlobMatch) {
  // The first star takes "xx" and the second "yy", which leaves the final c to match the end.
  // Without that c in the text the match fails.
  EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_FALSE(glob_match("main", "main-"));
}

}  // namespace
}  // namespace tessaryn::webview
