#include "facilities/windows.hpp"

#include <gtest/gtest.h>

#include "facilities/facilities.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn::facilities {
namespace {

std::string refusal(const json::object& options) {
  try {
    window_from_options(options);
    return "accepted";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TEST(WindowOptions, OnlyOwnLabelsAndPathsOfTheApplication) {
  struct Case {
    json::value options;
    std::string expected;
  } cases[] = {
      {json::parse(R"({"label":"main"})"), "accepted"},
      {json::parse(R"({"label":"main-AZaz09_-","url":"/explore/a,b?path=/v1/Pod#x"})"), "accepted"},
      {json::parse(R"({"label":"main-x","url":null})"), "accepted"},
      {json::parse(R"({"url":"/"})"), "missing window label"},
      {json::parse(R"({"label":"mainx"})"), "the window label mainx is not allowed"},
      {json::parse(R"({"label":"main-"})"), "the window label main- is not allowed"},
      {json::parse(R"({"label":"main-a'b"})"), "the window label main-a'b is not allowed"},
      {json::parse(R"({"label":"other"})"), "the window label other is not allowed"},
      {json::parse(R"({"label":"main-x","url":"https://evil.example/"})"),
       "the window address https://evil.example/ is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"app://localhost/"})"),
       "the window address app://localhost/ is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"explore/a"})"),
       "the window address explore/a is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"//evil.example/"})"),
       "the window address //evil.example/ is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"/\\evil.example/"})"),
       "the window address /\\evil.example/ is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"/a\nb"})"), "the window address /a\nb is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"/..//evil.example/x"})"),
       "the window address /..//evil.example/x is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"/%2e%2e//evil.example/x"})"),
       "the window address /%2e%2e//evil.example/x is not a path of the application"},
      {json::parse(R"({"label":"main-x","url":"/a/./b/../c?x=//y"})"), "accepted"},
      {json::parse(R"({"label":"main-x","width":"wide"})"), "the window option width must be a number"},
      {json::parse(R"({"label":"main-x","height":0})"), "the window size must be positive"},
      {json::parse(R"({"label":"main-x","x":1e300})"), "the window option x is out of range"},
      {json::parse(R"({"label":"main-x","visible":"yes"})"), "the window option visible must be true or false"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.options.as_object()), c.expected) << c.options;
}

TEST(WindowOptions, LogicalGeometryAndFlagsReachTheSpec) {
  WindowSpec spec = window_from_options(json::parse(R"({"label":"main-x","url":"/explore/p","title":"T",
      "width":1000.6,"height":700,"minWidth":1000,"minHeight":500,"x":240.5,"y":-50,
      "resizable":false,"decorations":false,"visible":false,"fullscreen":true,"titleBarStyle":"overlay"})")
                                         .as_object());
  EXPECT_EQ(spec.label, "main-x");
  EXPECT_EQ(spec.path, "/explore/p");
  EXPECT_EQ(spec.title, "T");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(1001, 700));
  EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(1000, 500));
  EXPECT_EQ(spec.x, 241);
  EXPECT_EQ(spec.y, -50);
  EXPECT_FALSE(spec.resizable || spec.decorated || spec.visible);
  EXPECT_TRUE(spec.fullscreen);
  // Without options the window is the application's usual one, centred.
  WindowSpec plain = window_from_options(json::parse(R"({"label":"main-y","x":10})").as_object());
  EXPECT_EQ(plain.path, "");
  EXPECT_EQ(plain.title, "Tessaryn");
  EXPECT_FALSE(plain.x || plain.y);
  EXPECT_TRUE(plain.visible && plain.resizable && plain.decorated && !plain.fullscreen);
}

TEST(WindowOptions, HandleWithoutWindowsAnswersNotSupported) {
  testing::TempDir dir;
  Facilities facilities(Settings{"Tessaryn", "1", "id", dir.path()});
  auto app = std::make_shared<testing::TestApp>();
  for (std::string command : {"plugin:window|title", "plugin:window|maximize", "plugin:window|current_monitor"}) {
    auto rec = std::make_shared<testing::Recorder>();
    Invoke inv{command, json::value(json::object{}), "main", Resolver(command, rec), app, {}};
    ASSERT_TRUE(facilities.run(inv));
    auto answer = rec->wait();
    EXPECT_FALSE(answer.resolved) << command;
    EXPECT_EQ(answer.value, json::value(kNoWindowOperations)) << command;
  }
}

}  // namespace
}  // namespace tessaryn::facilities
