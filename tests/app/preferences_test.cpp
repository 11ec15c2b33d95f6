#include "preferences.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using testing::call;
using testing::read_text;
using testing::TempDir;
using testing::TestApp;

std::string nested(size_t levels) {
  // The record's own object is the first level; custom_columns the second.
  std::string inner(levels - 2, '[');
  inner += std::string(levels - 2, ']');
  return R"({"custom_columns":{"k":)" + inner + "}}";
}

TEST(PreferencesRecord, StrictReading) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{}\n \t\r", true},
      {R"({"terminal":{"program":"Automatic"}})", false},              // no linux
      {R"({"terminal":{"linux":{}}})", false},                         // no program
      {R"({"terminal":{"linux":{},"program":"InApp"}})", true},        // no image
      {R"({"proxy":"Manual"})", false},
      {R"({"proxy":{"Manual":""}})", true},
      {R"({"proxy":{"Manual":"a","Disabled":"b"}})", false},
      {R"({"proxy":{}})", false},
      {R"({"proxy":{"Manual":5}})", false},
      {R"({"proxy":{"System":""}})", false},
      {R"({"proxy":"system"})", false},
      {R"({"terminal":{"linux":{},"program":"External"}})", false},
      {R"({"initialView":"Pods","startupBehaviour":"ContextSelector"})", true},
      {R"({"initialView":"pods"})", false},
      {R"({"kubeconfigs":null})", true},
      {R"({"kubeconfigs":[{"path":"/a"},{}]})", false},
      {R"({"kubeconfigs":[5]})", false},
      {R"({"update":{"snoozeDuration":3.0}})", false},
      {R"({"update":{"snoozeDuration":-1}})", false},
      {R"({"update":{"snoozeDuration":1e2}})", false},
      {R"({"logViewer":{"fontSize":4294967296}})", false},
      {R"({"logViewer":{"fontSize":4294967295}})", true},
      {R"({"theme":null})", false},
      {R"({"merge_kubeconfigs":"true"})", false},
      {R"({"custom_columns":[]})", false},
      {R"({"whatever":{"deep":[1,{"x":null}]},"terminal":{"linux":{"other":1},"program":"Automatic","x":2}})", true},
      {R"({"theme":"a","theme":"b"})", false},
      {R"({"custom_columns":{"k":{"x":1,"x":2}}})", false},
      {"{} {}", false},
      {"{}x", false},
      {"\xEF\xBB\xBF{}", false},
      {"{\"theme\":\"\xFF\"}", false},
      {"[]", false},
      {"", false},
      {nested(127), true},
      {nested(128), false},
  };
  for (const auto& c : cases) {
    auto read = preferences_from_text(c.text);
    EXPECT_EQ(std::holds_alternative<PreferencesContent>(read), c.ok) << c.text;
    if (auto* err = std::get_if<std::string>(&read)) {
      EXPECT_FALSE(err->empty()) << c.text;
    }
  }
}

TEST(PreferencesRecord, MissingKeysTakeTheirValues) {
  auto read = preferences_from_text("{}");
  ASSERT_TRUE(std::holds_alternative<PreferencesContent>(read));
  auto p = std::get<PreferencesContent>(read);
  EXPECT_EQ(p.theme, "auto");
  PreferencesContent expected;
  expected.theme = "auto";
  EXPECT_EQ(p, expected);
  EXPECT_EQ(default_preferences().theme, "");
  EXPECT_FALSE(p.kubeconfigs.has_value());
  EXPECT_EQ(p.logViewer.fontFamily, "JetBrains Mono");
}

TEST(PreferencesRecord, DefaultRecordLayouts) {
  auto pretty = write_preferences_pretty(default_preferences());
  EXPECT_EQ(pretty.size(), 449u);
  EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n'), 24);  // 25 lines, no final line feed
  EXPECT_EQ(write_preferences_compact(default_preferences()).size(), 343u);
  EXPECT_EQ(std::get<PreferencesContent>(preferences_from_text(pretty)), default_preferences());
}

TEST(PreferencesRecord, WritesEveryKeyInDeclaredOrder) {
  auto read = preferences_from_text(R"({"experimental":{"fieldManager":"fm"},"unknown":1,
    "custom_columns":{"v1.Pod":{"b":[],"a":{"z":1.5,"y":{}}}},"kubeconfigs":[],
    "proxy":{"Manual":""},"terminal":{"linux":{"image":"img\n\"q\""},"program":{"External":"kitty"}},"theme":"dark"})");
  ASSERT_TRUE(std::holds_alternative<PreferencesContent>(read)) << std::get<std::string>(read);
  EXPECT_EQ(write_preferences_pretty(std::get<PreferencesContent>(read)), R"({
  "proxy": {
    "Manual": ""
  },
  "terminal": {
    "linux": {
      "image": "img\n\"q\""
    },
    "program": {
      "External": "kitty"
    }
  },
  "merge_kubeconfigs": false,
  "kubeconfigs": [],
  "custom_columns": {
    "v1.Pod": {
      "a": {
        "y": {},
        "z": 1.5
      },
      "b": []
    }
  },
  "theme": "dark",
  "initialView": "WorkloadOverview",
  "startupBehaviour": "PreviousContext",
  "update": {
    "snoozeDuration": 3
  },
  "logViewer": {
    "fontSize": 12,
    "fontFamily": "JetBrains Mono"
  },
  "experimental": {
    "fieldManager": "fm"
  }
})");
}

class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<TestApp>();
    app->paths.config_dir = dir / "config" / "app";
  }
  std::filesystem::path file() const { return app->paths.config_dir / "preferences.json"; }
  void put(std::string_view content) const {
    std::filesystem::create_directories(app->paths.config_dir);
    std::ofstream(file(), std::ios::binary) << content;
  }
  json::value prefs() { return call(app, "get_preferences", json::object{}).value; }

  TempDir dir;
  std::shared_ptr<TestApp> app;
};

TEST_F(PreferencesFile, NoFileGivesDefaults) {
  EXPECT_EQ(prefs(), preferences_to_json(default_preferences()));
  EXPECT_EQ(prefs().at("theme"), "");
  EXPECT_TRUE(prefs().at("kubeconfigs").is_null());
  auto info = call(app, "get_preferences_file_info", json::object{});
  ASSERT_TRUE(info.resolved);
  EXPECT_EQ(info.value.at("path"), json::value(file().string()));
  EXPECT_EQ(info.value.at("content").as_string().size(), 449u);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PreferencesFile, UnreadableFilesGiveDefaultsAndStayAsTheyAre) {
  struct Case {
    std::string content;
    std::string shown;
  };
  const Case cases[] = {
      {"{", "{"},
      {R"({"theme":5})", R"({"theme":5})"},
      {"{\"theme\":\"\xC3\x28\"}", "{\"theme\":\"\xEF\xBF\xBD(\"}"},
  };
  for (const auto& c : cases) {
    put(c.content);
    EXPECT_EQ(prefs(), preferences_to_json(default_preferences())) << c.content;
    auto info = call(app, "get_preferences_file_info", json::object{});
    EXPECT_EQ(info.value.at("content"), json::value(c.shown));
    EXPECT_EQ(read_text(file()), c.content);
  }
  put("{}");
  EXPECT_EQ(prefs().at("theme"), "auto");
  EXPECT_EQ(call(app, "get_preferences_file_info", json::object{}).value.at("content"), "{}");
}

TEST_F(PreferencesFile, DirectoryInPlaceOfTheFile) {
  std::filesystem::create_directories(file());
  EXPECT_EQ(prefs(), preferences_to_json(default_preferences()));
  auto info = call(app, "get_preferences_file_info", json::object{});
  EXPECT_FALSE(info.resolved);
  EXPECT_EQ(info.value, json::parse(R"j({"code":0,"log":true,"message":"Is a directory (os error 21)"})j"));
  auto update = call(app, "update_preferences", json::object{{"content", json::object{}}});
  EXPECT_FALSE(update.resolved);
  EXPECT_TRUE(update.value.is_object()) << update.value;
  EXPECT_TRUE(app->events().empty());
}

TEST_F(PreferencesFile, UpdateReplacesTheFileAndAnnouncesIt) {
  auto first = call(app, "update_preferences",
                    json::object{{"content", json::parse(R"({"theme":"light","extra":{"a":1},"kubeconfigs":[{"path":"/k"}]})")}});
  ASSERT_TRUE(first.resolved) << first.value;
  EXPECT_EQ(first.value, true);
  auto text = read_text(file());
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(prefs().at("theme"), "light");

  ASSERT_TRUE(call(app, "update_preferences", json::object{{"content", json::parse(R"({"theme":"dark"})")}}).resolved);
  EXPECT_EQ(prefs().at("theme"), "dark");
  EXPECT_TRUE(prefs().at("kubeconfigs").is_null());  // replaced whole, not merged
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "tessaryn:preferences");
    EXPECT_EQ(e.target, "all");
    EXPECT_TRUE(e.payload.is_null());
  }

  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(app->paths.config_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the file itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app->paths.config_dir), {}), 1);
}

TEST_F(PreferencesFile, RejectedUpdateLeavesTheFile) {
  put(R"({"theme":"kept"})");
  auto missing = call(app, "update_preferences", json::object{});
  EXPECT_EQ(missing.value, json::value("invalid args `content` for command `update_preferences`: command "
                                       "update_preferences missing required key content"));
  auto bad = call(app, "update_preferences",
                  json::object{{"content", json::parse(R"({"terminal":{"linux":{"image":""}}})")}});
  EXPECT_EQ(bad.value, json::value("invalid args `content` for command `update_preferences`: missing field `program`"));
  EXPECT_EQ(read_text(file()), R"({"theme":"kept"})");
  EXPECT_TRUE(app->events().empty());
}

TEST_F(PreferencesFile, FieldManagerAndProxy) {
  struct Case {
    std::string field_manager;
    std::string expected;
  };
  const Case cases[] = {
      {"  name  ", "name"},
      {" \t\xE2\x80\x83 ", "tessaryn"},  // includes U+2003
      {"", "tessaryn"},
      {std::string(50, 'x'), std::string(40, 'x')},
      {"\xC3\xA9" + std::string(45, 'y'), "\xC3\xA9" + std::string(39, 'y')},  // counted in characters
  };
  for (const auto& c : cases) {
    PreferencesContent p;
    p.experimental.fieldManager = c.field_manager;
    write_preferences(*app, p);
    EXPECT_EQ(field_manager(*app), c.expected) << c.field_manager;
  }

  PreferencesContent p;
  p.proxy = {ProxySetting::Kind::Manual, ""};
  write_preferences(*app, p);
  EXPECT_EQ(proxy_setting(*app).kind, ProxySetting::Kind::System);
  EXPECT_EQ(prefs().at("proxy"), json::parse(R"({"Manual":""})"));
  p.proxy = {ProxySetting::Kind::Manual, " "};
  write_preferences(*app, p);
  EXPECT_EQ(proxy_setting(*app), p.proxy);
  p.proxy = {ProxySetting::Kind::Disabled, ""};
  write_preferences(*app, p);
  EXPECT_EQ(proxy_setting(*app), p.proxy);
}

// A file the readers could not make sense of is kept beside the new one, so
// the first save after it does not wipe out the user's settings.
TEST_F(PreferencesFile, UnreadableFileIsKeptBeforeTheFirstWrite) {
  const std::string cases[] = {
      "\xEF\xBB\xBF{\"theme\":\"dark\",\"experimental\":{\"fieldManager\":\"me\"}}",  // byte-order mark
      "{\"theme\":\"dark\",}",
  };
  for (const auto& content : cases) {
    std::filesystem::remove_all(app->paths.config_dir);
    put(content);
    ASSERT_TRUE(call(app, "update_preferences", json::object{{"content", json::parse(R"({"theme":"light"})")}}).resolved);
    EXPECT_EQ(prefs().at("theme"), "light");
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(app->paths.config_dir))
      if (e.path().filename().string().starts_with("preferences.json.unreadable-")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u) << content;
    EXPECT_EQ(read_text(kept[0]), content);

    // The new file reads, so the next write replaces it without another copy.
    ASSERT_TRUE(call(app, "update_preferences", json::object{{"content", json::parse(R"({"theme":"dark"})")}}).resolved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app->paths.config_dir), {}), 2);
  }
}

// A file found unreadable at start is moved aside at once; every window learns
// why and where it is from the file information.
TEST_F(PreferencesFile, UnreadableFileAtStartIsKeptAndReported) {
  struct Case {
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"theme\":\"dark\"}", "syntax error"},
      {R"({"theme":"dark","proxy":"NoProxy"})", "unknown variant `NoProxy`, expected one of `System`, `Manual`, `Disabled`"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(app->paths.config_dir);
    put(c.content);
    check_preferences_at_start(*app);
    EXPECT_EQ(prefs(), preferences_to_json(default_preferences())) << c.content;
    auto info = call(app, "get_preferences_file_info", json::object{});
    ASSERT_TRUE(info.resolved);
    ASSERT_TRUE(info.value.as_object().contains("unreadable")) << info.value;
    const auto& unreadable = info.value.at("unreadable");
    EXPECT_EQ(unreadable.at("reason"), json::value(c.reason));
    std::filesystem::path kept(std::string(unreadable.at("kept").as_string()));
    EXPECT_EQ(kept.parent_path(), app->paths.config_dir);
    EXPECT_TRUE(kept.filename().string().starts_with("preferences.json.unreadable-")) << kept;
    EXPECT_EQ(read_text(kept), c.content);
    EXPECT_FALSE(std::filesystem::exists(file()));
  }
  // A readable file, or none, is nothing to tell.
  for (bool readable : {true, false}) {
    std::filesystem::remove_all(app->paths.config_dir);
    if (readable) put(R"({"theme":"dark"})");
    check_preferences_at_start(*app);
    auto info = call(app, "get_preferences_file_info", json::object{});
    EXPECT_FALSE(info.value.as_object().contains("unreadable")) << info.value;
  }
}

// Settings this version does not know (a newer version's) survive its writes.
TEST_F(PreferencesFile, UnknownKeysOfTheFileAreKeptOnEveryWrite) {
  put(R"({"theme":"dark","future":{"a":[1,2]},"logViewer":{"fontSize":14,"ligatures":true},)"
      R"("terminal":{"linux":{"image":"img","pull":"always"},"program":"InApp","rows":40},)"
      R"("kubeconfigs":[{"path":"/a","label":"work"},{"path":"/b"}]})");
  auto content = prefs();
  content.as_object()["theme"] = "light";
  ASSERT_TRUE(call(app, "update_preferences", json::object{{"content", content}}).resolved);
  auto written = json::parse(read_text(file()));
  EXPECT_EQ(written.at("theme"), "light");
  EXPECT_EQ(written.at("future"), json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(written.at("logViewer"), json::parse(R"({"fontSize":14,"fontFamily":"JetBrains Mono","ligatures":true})"));
  EXPECT_EQ(written.at("terminal").at("linux").at("pull"), "always");
  EXPECT_EQ(written.at("terminal").at("rows"), 40);
  EXPECT_EQ(written.at("kubeconfigs"), json::parse(R"([{"path":"/a","label":"work"},{"path":"/b"}])"));
  // The record itself never carries them.
  EXPECT_EQ(prefs().as_object().size(), 11u);
  // And a second write keeps them again.
  ASSERT_TRUE(call(app, "update_preferences", json::object{{"content", json::parse(R"({"theme":"dark"})")}}).resolved);
  written = json::parse(read_text(file()));
  EXPECT_EQ(written.at("future"), json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(written.at("logViewer").at("ligatures"), true);
  EXPECT_TRUE(written.at("kubeconfigs").is_null());
}

// Readers running beside many writers only ever see a whole record.
TEST_F(PreferencesFile, ConcurrentWritersNeverExposeAPartialFile) {
  auto record = [](int i) {
    PreferencesContent p;
    p.theme = "theme-" + std::to_string(i);
    p.custom_columns["k"] = std::string(2000 + i, 'c');  // larger than one write of a few bytes
    return p;
  };
  write_preferences(*app, record(0));
  std::atomic<bool> stop{false};
  std::atomic<int> defaults{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      while (!stop)
        if (read_preferences(*app).theme.empty()) ++defaults;
    });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 1; i <= 50; ++i) write_preferences(*app, record(w * 100 + i));
    });
  for (auto& t : writers) t.join();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(defaults, 0);
  auto last = read_preferences(*app);
  EXPECT_TRUE(last.theme == "theme-50" || last.theme == "theme-150" || last.theme == "theme-250" ||
              last.theme == "theme-350")
      << last.theme;
  EXPECT_EQ(last.custom_columns.at("k").as_string().size(), 2000u + std::stoi(last.theme.substr(6)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app->paths.config_dir), {}), 1);
}

}  // namespace
}  // namespace tessaryn
