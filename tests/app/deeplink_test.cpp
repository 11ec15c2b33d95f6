#include "deeplink.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "window_path.hpp"

namespace tessaryn {
namespace {

// Records the windows the shell is asked to build.
class WindowRecorder : public testing::TestApp {
 public:
  // The recorded windows are reported as open, so code that picks a label sees the earlier ones as
  // taken.
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (auto& s : built) out.push_back(s.label);
    return out;
  }
  std::string build_window(const WindowSpec& spec) override {
    built.push_back(spec);
    return {};
  }
  std::vector<WindowSpec> built;
};

// What text holds depends on the action: the window path for Open, the path as given for Refused,
// the link's host for Unknown and nothing for Ignore.
struct LinkCase {
  const char* link;
  LinkAction action;
  const char* text;
};

// An explore link of the form context/namespaces/rest is rewritten to a context path with a query,
// and "_" as the namespaces leaves that parameter out. The rest becomes a query value and is
// encoded once more, so us%2Feast turns into us%252Feast and "?" into %3F, while the context keeps
// its single encoding. Without a slash after the namespaces, as in /explore/a/b, the path passes
// unchanged. Other paths keep their query but lose the fragment.
TEST(DeepLink, WindowPathOfEveryForm) {
  const LinkCase cases[] = {
      {"tessaryn://new_window/explore/prod/_/apps/v1/Deployment", LinkAction::Open,
       "/explore/prod?path=/apps/v1/Deployment"},
      {"tessaryn://new_window/explore/prod/_/v1/Pod", LinkAction::Open, "/explore/prod?path=/v1/Pod"},
      {"tessaryn://new_window/explore/prod%2Cstage/default%2Ckube-system/v1/Pod", LinkAction::Open,
       "/explore/prod%2Cstage?namespaces=default%2Ckube-system&path=/v1/Pod"},
      {"TESSARYN://new_window/explore/a/_/x", LinkAction::Open, "/explore/a?path=/x"},
      {"tessaryn://new_window/explore/a/b", LinkAction::Open, "/explore/a/b"},
      {"tessaryn://new_window/explore/a/b/", LinkAction::Open, "/explore/a?namespaces=b&path=/"},
      {"tessaryn://new_window/explore/a/_/v1/Pod?x=1#frag", LinkAction::Open, "/explore/a?path=/v1/Pod%3Fx%3D1"},
      // A permalink: the context holds "/" and the tab path a query of its own.
      {"tessaryn://new_window/explore/us%2Feast/default/v1/Pod/us%2Feast/default/web-0?tab=Logs&x=a+b",
       LinkAction::Open,
       "/explore/us%2Feast?namespaces=default&path=/v1/Pod/us%252Feast/default/web-0%3Ftab%3DLogs%26x%3Da%2Bb"},
      {"tessaryn://new_window///explore/a/_/v1/Pod", LinkAction::Open, "/explore/a?path=/v1/Pod"},
      {"tessaryn://new_window/settings?tab=1", LinkAction::Open, "/settings?tab=1"},
      {"tessaryn://new_window/settings?tab=1#top", LinkAction::Open, "/settings?tab=1"},
      {"tessaryn://new_window/a%20b", LinkAction::Open, "/a%20b"},
      {"tessaryn://new_window", LinkAction::Open, ""},
      {"tessaryn://new_window//evil.example/x", LinkAction::Refused, "//evil.example/x"},
      {"tessaryn://new_window/a\\b", LinkAction::Refused, "/a\\b"},
      // Dot segments resolved as a browser resolves them, also encoded.
      {"tessaryn://new_window/..//evil.example/x", LinkAction::Refused, "/..//evil.example/x"},
      {"tessaryn://new_window/.//evil.example/x", LinkAction::Refused, "/.//evil.example/x"},
      {"tessaryn://new_window/%2e%2e//evil.example/x", LinkAction::Refused, "/%2e%2e//evil.example/x"},
      {"tessaryn://new_window/a/%2E./..//evil.example", LinkAction::Refused, "/a/%2E./..//evil.example"},
      {"tessaryn://new_window/a/../b?x=//y", LinkAction::Open, "/a/../b?x=//y"},
      {"tessaryn://new_window/a\tb", LinkAction::Refused, "/a\tb"},
      {"tessaryn://new_window/a\x7f", LinkAction::Refused, "/a\x7f"},
      {"tessaryn://New_Window/settings", LinkAction::Unknown, "New_Window"},
      {"tessaryn://open/x", LinkAction::Unknown, "open"},
      {"tessaryn:new_window", LinkAction::Unknown, ""},
      {"https://new_window/settings", LinkAction::Ignore, ""},
      {"not a link", LinkAction::Ignore, ""},
  };
  // A browser reads a path that begins with two slashes as the name of a host, so such a result is
  // refused, also when it appears after dot segments are resolved: /..//evil.example/x becomes
  // //evil.example/x. Double slashes inside a query do no harm, so /a/../b?x=//y opens.
  // Backslashes and control characters are refused as well.
  for (const auto& c : cases) {
    LinkDecision d = decide_deep_link(c.link);
    EXPECT_EQ(d.action, c.action) << c.link;
    EXPECT_EQ(d.text, c.text) << c.link;
  }
}

// Going up from the root stays at the root, yet an empty segment after it is kept, so /..//x/y
// gives //x/y. A final ".." leaves a trailing slash, "..." is an ordinary name, and query and
// fragment are cut off before resolving.
TEST(WindowPath, DotSegmentsResolveAsInABrowser) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/../c", "/a/c"},         {"/a/./b/", "/a/b/"},  {"/a/b/..", "/a/"},
      {"/..//x/y", "//x/y"},         {"/%2E%2e/%2e/x", "/x"}, {"/a/.../b", "/a/.../b"},
      {"/a/b?p=/../..#/..", "/a/b"}, {"", ""},              {"/", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(resolve_dot_segments(in), out) << in;
}

TEST(DeepLink, OnlyTheFirstLinkOpensAWindow) {
  auto app = std::make_shared<WindowRecorder>();
  handle_deep_link(app, {"tessaryn://new_window/settings", "tessaryn://new_window/explore/a/_/v1/Pod"});
  handle_deep_link(app, {});
  handle_deep_link(app, {"tessaryn://open/x"});
  // Three calls give one window: the second link of the first call, the empty list and the unknown
  // host build nothing.
  ASSERT_EQ(app->built.size(), 1u);
  EXPECT_EQ(app->built[0].label, "main");
  EXPECT_EQ(app->built[0].path, "/settings");
}

TEST(DeepLink, SecondLaunchDecidesOnItsOwnArguments) {
  auto app = std::make_shared<WindowRecorder>();
  handle_second_instance(app, {"tessaryn", "tessaryn://new_window/explore/prod/_/v1/Pod"});
  handle_second_instance(app, {"tessaryn"});
  handle_second_instance(app, {"tessaryn", "--verbose", "https://x"});
  // A permalink as the UI copies it; the browser tests open the window address it gives.
  handle_second_instance(app, {"tessaryn", "tessaryn://new_window/explore/us%2Feast/default/v1/Pod/us%2Feast/default/web-0?tab=Logs"});
  // Unlike handle_deep_link, a second launch opens a window even without a usable link; the bare
  // launch and the one with foreign arguments get an empty path.
  ASSERT_EQ(app->built.size(), 4u);
  EXPECT_EQ(app->built[0].path, "/explore/prod?path=/v1/Pod");
  EXPECT_EQ(app->built[3].path, "/explore/us%2Feast?namespaces=default&path=/v1/Pod/us%252Feast/default/web-0%3Ftab%3DLogs");
  EXPECT_EQ(app->built[1].path, "");
  EXPECT_EQ(app->built[2].path, "");
  EXPECT_TRUE(app->built[1].label.starts_with("main-"));
  // The label is "main-" with 12 more characters, 5 + 12 = 17, which keeps it apart from the plain
  // "main" of a first window.
  EXPECT_EQ(app->built[1].label.size(), 17u);
}

}  // namespace
}  // namespace tessaryn
