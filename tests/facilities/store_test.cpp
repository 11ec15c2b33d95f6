#include "facilities/store.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/json_read.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::facilities {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Timers that run when the test moves the clock on, in the order they fall due.
class ManualTimers {
 public:
  StoreTimer timer() {
    return [this](milliseconds delay, std::function<void()> fn) { due_.push_back({now_ + delay, std::move(fn)}); };
  }
  void advance(milliseconds by) {
    now_ += by;
    std::stable_sort(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    while (!due_.empty() && due_.front().first <= now_) {
      auto fn = std::move(due_.front().second);
      due_.erase(due_.begin());
      fn();
    }
  }

 private:
  milliseconds now_{0};
  std::vector<std::pair<milliseconds, std::function<void()>>> due_;
};

// Counts the times a file of a directory is put in place: the store writes a
// fresh file and renames it over the old one.
class WriteCounter {
 public:
  WriteCounter(const fs::path& dir, std::string name) : name_(std::move(name)) {
    fs::create_directories(dir);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() { ::close(fd_); }
  int writes() {
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_MOVED_TO) && e->len > 0 && name_ == e->name) ++count_;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

json::object file_content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  boost::system::error_code ec;
  auto v = read_json(s.str(), ec);
  return ec || !v.is_object() ? json::object{} : v.get_object();
}

class StoreTest : public ::testing::Test {
 protected:
  json::value load(StoreRegistry& stores, json::value auto_save) {
    json::object args{{"path", "./cache.json"}};
    if (!auto_save.is_null()) args["options"] = json::object{{"defaults", json::object{}}, {"autoSave", auto_save}};
    return stores.run("load", args);
  }
  void set(StoreRegistry& stores, const json::value& rid, std::string key, json::value value) {
    stores.run("set", {{"rid", rid}, {"key", key}, {"value", value}});
  }

  testing::TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path file = data / "cache.json";
  ManualTimers timers;
};

TEST_F(StoreTest, BurstOfChangesIsWrittenOnceAfterTheLastOne) {
  WriteCounter counter(data, "cache.json");
  StoreRegistry stores(data, timers.timer());
  auto rid = load(stores, 1000);
  for (int i = 0; i < 100; ++i) {
    set(stores, rid, "key." + std::to_string(i), json::string("value " + std::to_string(i)));
    timers.advance(milliseconds(5));
  }
  stores.run("delete", {{"rid", rid}, {"key", "key.0"}});
  EXPECT_EQ(counter.writes(), 0);
  EXPECT_FALSE(fs::exists(file));
  // Reads answer from memory in the meantime.
  EXPECT_EQ(stores.run("length", {{"rid", rid}}), json::value(99));

  timers.advance(milliseconds(999));
  EXPECT_EQ(counter.writes(), 0);
  timers.advance(milliseconds(1));
  EXPECT_EQ(counter.writes(), 1);
  auto written = file_content(file);
  EXPECT_EQ(written.size(), 99u);
  EXPECT_EQ(written.at("key.99"), json::value("value 99"));
  EXPECT_FALSE(written.contains("key.0"));

  // A later change is a write of its own, a second after it.
  set(stores, rid, "later", true);
  timers.advance(milliseconds(10'000));
  EXPECT_EQ(counter.writes(), 2);
  EXPECT_EQ(file_content(file).at("later"), json::value(true));
}

TEST_F(StoreTest, WhatIsPendingIsWrittenAtQuitAndOnlyThen) {
  WriteCounter counter(data, "cache.json");
  {
    StoreRegistry stores(data, timers.timer());
    auto rid = load(stores, 1000);
    set(stores, rid, "app.zoom", json::string("18"));
    stores.flush();
    EXPECT_EQ(counter.writes(), 1);
    EXPECT_EQ(file_content(file).at("app.zoom"), json::value("18"));
    // Nothing is left for the timer, and nothing for a second quit.
    timers.advance(milliseconds(1000));
    stores.flush();
    EXPECT_EQ(counter.writes(), 1);

    set(stores, rid, "app.zoom", json::string("20"));
  }
  // The registry that goes writes what it held; its timer then finds nothing.
  EXPECT_EQ(counter.writes(), 2);
  EXPECT_EQ(file_content(file).at("app.zoom"), json::value("20"));
  timers.advance(milliseconds(1000));
  EXPECT_EQ(counter.writes(), 2);
}

TEST_F(StoreTest, StoreWithoutDelayIsWrittenAtEveryChange) {
  WriteCounter counter(data, "cache.json");
  StoreRegistry stores(data, timers.timer());
  auto rid = load(stores, nullptr);
  set(stores, rid, "a", 1);
  set(stores, rid, "b", 2);
  EXPECT_EQ(counter.writes(), 2);
  stores.flush();
  EXPECT_EQ(counter.writes(), 2);
}

}  // namespace
}  // namespace tessaryn::facilities
