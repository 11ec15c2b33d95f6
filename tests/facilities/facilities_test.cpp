#include "facilities/facilities.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app_context.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn::facilities {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::Recorder;

// A handle whose save and open dialogs answer with the next queued paths.
class DialogApp : public testing::TestApp {
 public:
  void file_dialog(std::string_view, const DialogRequest& request, DialogDone done) override {
    requests.push_back(request);
    if (queue.empty()) return done(std::nullopt, "");
    auto next = queue.front();
    queue.erase(queue.begin());
    done(std::vector<std::string>{next}, "");
  }
  std::optional<std::string> clipboard_text() override { return clip; }
  bool set_clipboard_text(std::string_view text) override {
    clip = std::string(text);
    return true;
  }
  std::vector<std::string> queue;
  std::vector<DialogRequest> requests;
  std::optional<std::string> clip;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FacilitiesTest : public ::testing::Test {
 protected:
  FacilitiesTest() {
    Settings settings{"Tessaryn", "1.21.6", "dev.tessaryn.desktop", dir.path() / "data",
                      app_context().shell_open_pattern};
    settings.launch = [this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return std::string();
    };
    facilities = std::make_unique<Facilities>(std::move(settings));
  }

  Answer call(const std::string& command, json::object args, const std::string& window = "main") {
    auto rec = std::make_shared<Recorder>();
    Invoke inv{command, json::value(std::move(args)), window, Resolver(command, rec), app, {}};
    EXPECT_TRUE(facilities->run(inv)) << command;
    return rec->wait();
  }

  testing::TempDir dir;
  std::shared_ptr<DialogApp> app = std::make_shared<DialogApp>();
  std::vector<std::vector<std::string>> launched;
  std::unique_ptr<Facilities> facilities;
};

TEST_F(FacilitiesTest, WritesOnlyOnceToThePathTheSaveDialogReturned) {
  fs::path target = dir.path() / "export.yaml";
  fs::path other = dir.path() / "other.yaml";
  app->queue = {target.string()};
  Answer saved = call("plugin:dialog|save", {{"options", {{"defaultPath", "x.yaml"}}}});
  ASSERT_TRUE(saved.resolved);
  EXPECT_EQ(saved.value, json::value(target.string()));

  // Another window and another path have no grant.
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", target.string()}, {"data", "a"}}, "main-x").resolved);
  Answer elsewhere = call("plugin:fs|write_text_file", {{"path", other.string()}, {"data", "a"}});
  EXPECT_FALSE(elsewhere.resolved);
  EXPECT_EQ(elsewhere.value, json::value("forbidden path: " + other.string()));
  // Another spelling of the same file is the same grant; it is used up by one write.
  std::string spelled = (dir.path() / "." / "export.yaml").string();
  EXPECT_TRUE(call("plugin:fs|write_text_file", {{"path", spelled}, {"data", "kind: Pod\n"}}).resolved);
  EXPECT_EQ(read_all(target), "kind: Pod\n");
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", target.string()}, {"data", "b"}}).resolved);
  EXPECT_FALSE(fs::exists(other));

  // A cancelled dialog answers null and grants nothing.
  EXPECT_EQ(call("plugin:dialog|save", {}).value, json::value(nullptr));
}

TEST_F(FacilitiesTest, OpenedFileTakesSeveralWrites) {
  fs::path target = dir.path() / "log.txt";
  app->queue = {target.string()};
  call("plugin:dialog|save", {});
  Answer rid = call("plugin:fs|open", {{"path", target.string()}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_TRUE(rid.resolved) << rid.value;
  EXPECT_TRUE(call("plugin:fs|write", {{"rid", rid.value}, {"data", json::array{104, 105}}}).resolved);
  EXPECT_TRUE(call("plugin:fs|write", {{"rid", rid.value}, {"data", "!"}}).resolved);
  EXPECT_FALSE(call("plugin:fs|write", {{"rid", rid.value}, {"data", "x"}}, "main-other").resolved);
  EXPECT_EQ(read_all(target), "hi!");
}

TEST_F(FacilitiesTest, StoreKeepsItsFileInsideTheDataDirectory) {
  Answer rid = call("plugin:store|load", {{"path", "./cache.json"}});
  ASSERT_TRUE(rid.resolved) << rid.value;
  EXPECT_TRUE(call("plugin:store|set", {{"rid", rid.value}, {"key", "tabs"}, {"value", json::array{1, 2}}}).resolved);
  EXPECT_EQ(call("plugin:store|get", {{"rid", rid.value}, {"key", "tabs"}}).value, (json::array{json::array{1, 2}, true}));
  EXPECT_EQ(call("plugin:store|get", {{"rid", rid.value}, {"key", "none"}}).value, (json::array{nullptr, false}));
  EXPECT_EQ(read_all(dir.path() / "data" / "cache.json"), R"({"tabs":[1,2]})");
  // Written like the preferences: private modes, nothing left beside it.
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "data" / "cache.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data"), {}), 1);
  EXPECT_EQ(call("plugin:store|get_store", {{"path", "cache.json"}}).value, rid.value);
  EXPECT_EQ(call("plugin:store|delete", {{"rid", rid.value}, {"key", "tabs"}}).value, json::value(true));
  EXPECT_EQ(call("plugin:store|length", {{"rid", rid.value}}).value, json::value(0));

  for (const char* name : {"../escape.json", "/etc/passwd", "a/../../b.json", "", "sub/"}) {
    Answer a = call("plugin:store|load", {{"path", name}});
    EXPECT_FALSE(a.resolved) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape.json"));
}

TEST_F(FacilitiesTest, ExternalOpenersCheckTheirTargetAndStartByArgv) {
  EXPECT_TRUE(call("plugin:shell|open", {{"path", "https://example.com/a b;rm -rf"}}).resolved);
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "mailto:a@b.c"}}).resolved);
  EXPECT_FALSE(call("plugin:shell|open", {{"path", "mailto:a@b.c"}}).resolved);
  Answer file = call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(file.resolved);
  EXPECT_EQ(file.value, json::value("Not allowed to open url file:///etc/passwd"));
  // Refusals name the target without its user information, and not at all when it is over the bound.
  EXPECT_EQ(call("plugin:shell|open", {{"path", "ftp://me:hunter2@host/x"}}).value,
            json::value("Scoped command argument at position 0 was found, but failed regex validation ftp://***@host/x"));
  Answer huge = call("plugin:shell|open", {{"path", "https://a" + std::string(1 << 20, 'b')}});
  EXPECT_FALSE(huge.resolved);
  EXPECT_EQ(huge.value, json::value("Scoped command argument at position 0 is longer than 65536 bytes"));
  // The URL opener and the folder reveal refuse the same lengths before anything runs.
  const std::string long_url = "https://a" + std::string(1 << 20, 'b');
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", long_url}}).value, json::value("The url is longer than 65536 bytes"));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", long_url.substr(0, 65537)}}).value,
            json::value("The url is longer than 65536 bytes"));
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"path", "/" + std::string(1 << 20, 'd')}}).value,
            json::value("The path is longer than 65536 bytes"));
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", long_url.substr(0, 65536)}}).resolved);
  ASSERT_EQ(launched.size(), 3u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/a b;rm -rf"}));
  EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", "mailto:a@b.c"}));
  EXPECT_EQ(launched[2][1].size(), 65536u);
}

TEST_F(FacilitiesTest, IdentityClipboardAndPaths) {
  EXPECT_EQ(call("plugin:app|version", {}).value, json::value("1.21.6"));
  EXPECT_TRUE(call("plugin:clipboard|write_text", {{"text", "kubectl get pods"}}).resolved);
  EXPECT_EQ(call("plugin:clipboard|read_text", {}).value, json::value("kubectl get pods"));
  EXPECT_EQ(call("plugin:path|join", {{"paths", json::array{"/a/b", "../c", "d/"}}}).value, json::value("/a/c/d"));
  EXPECT_EQ(call("plugin:path|basename", {{"path", "/a/b.yaml"}, {"ext", ".yaml"}}).value, json::value("b"));
  EXPECT_EQ(call("plugin:path|dirname", {{"path", "/a/b/"}}).value, json::value("/a"));
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "appData"}}).value,
            json::value((dir.path() / "data").string()));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "x"}, {"payload", 1}}).resolved, true);
  ASSERT_EQ(app->events().size(), 1u);
  EXPECT_EQ(app->events()[0].name, "x");
}

TEST_F(FacilitiesTest, GrantedButUnbuiltCommandsAreNotTaken) {
  auto rec = std::make_shared<Recorder>();
  Invoke inv{"plugin:image|new", json::value(json::object{}), "main", Resolver("plugin:image|new", rec), app, {}};
  EXPECT_FALSE(facilities->run(inv));
}

}  // namespace
}  // namespace tessaryn::facilities
