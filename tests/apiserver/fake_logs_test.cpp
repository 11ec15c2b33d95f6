// The fake's pod logs: the kubelet's form of time stamps and the line generator,
// on the log store directly with a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "base/json.hpp"
#include "fakes/apiserver/pod_logs.hpp"

namespace tessaryn::fakes {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Feeds a pod log store through control() and reads it back through read(), under a clock that
// stands still until a test moves it. post() and read() both name the same namespace, pod and
// container by default, so what a test posts is what it reads. Generated lines with a rate fall
// due as `now` advances, and the next read or stream call shows them. Stored lines, the form of
// their stamps and the clock are state shared by the calls within one test, so their order
// matters.
class FakeLogs : public ::testing::Test {
 protected:
  PodLogs logs;
  system_clock::time_point now = sys_days{2026y / 1 / 2} + 3h + 4min + 5s;

  void SetUp() override {
    // The lambda reads `now` at each call, so `now += 450ms` in a test takes effect without
    // setting the clock again.
    logs.set_clock([this] { return now; });
  }
  void post(const json::object& body) {
    json::object o{{"namespace", "default"}, {"pod", "web"}, {"container", "app"}};
    // A field given by the test replaces the default of the same name.
    for (const auto& [k, v] : body) o[k] = v;
    Reply r = logs.control("POST", json::serialize(o));
    ASSERT_EQ(r.status, 200u) << r.body;
  }
  std::vector<std::string> read(std::map<std::string, std::string> query = {}) {
    query["container"] = "app";
    Reply r = logs.read("default", "web", query);
    EXPECT_EQ(r.status, 200u) << r.body;
    std::vector<std::string> out;
    std::istringstream in(r.body);
    // getline yields no extra element for a final newline, so the size of the result is the number
    // of lines.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(FakeLogs, KubeletStampsDropTrailingFractionZeros) {
  struct Case {
    std::string time, fixed, kubelet;
  };
  const Case cases[] = {
      {"2026-01-02T03:04:05Z", "2026-01-02T03:04:05.000000000Z", "2026-01-02T03:04:05Z"},
      {"2026-01-02T03:04:05.5Z", "2026-01-02T03:04:05.500000000Z", "2026-01-02T03:04:05.5Z"},
      {"2026-01-02T03:04:06.25Z", "2026-01-02T03:04:06.250000000Z", "2026-01-02T03:04:06.25Z"},
      {"2026-01-02T03:04:06.000000001Z", "2026-01-02T03:04:06.000000001Z", "2026-01-02T03:04:06.000000001Z"},
      {"2026-01-02T03:04:07.120Z", "2026-01-02T03:04:07.120000000Z", "2026-01-02T03:04:07.12Z"},
  };
  json::array lines;
  for (const auto& c : cases) lines.push_back(json::object{{"text", "at " + c.time}, {"time", c.time}});
  post({{"lines", lines}});
  auto fixed = read({{"timestamps", "true"}});
  // This post carries only the setting: the five lines already stored are then read in the other
  // form, neither lost nor repeated.
  post({{"stamps", "kubelet"}});
  auto kubelet = read({{"timestamps", "true"}});
  ASSERT_EQ(fixed.size(), std::size(cases));
  ASSERT_EQ(kubelet.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fixed[i], cases[i].fixed + " at " + cases[i].time);
    EXPECT_EQ(kubelet[i], cases[i].kubelet + " at " + cases[i].time);
  }
  EXPECT_EQ(read(), std::vector<std::string>({"at " + cases[0].time, "at " + cases[1].time, "at " + cases[2].time,
                                              "at " + cases[3].time, "at " + cases[4].time}))
      << "without timestamps=true no stamp is written in either form";

  // Goes to control() directly, because post() asserts status 200.
  Reply bad = logs.control("POST", R"({"namespace":"default","pod":"web","container":"app","stamps":"rfc"})");
  EXPECT_EQ(bad.status, 400u);
}

TEST_F(FakeLogs, GeneratedCountIsWrittenAtOnceWithMixedLevelsAndFormats) {
  // A count without a rate needs no clock movement: the 40 lines are there at the first read.
  post({{"generate", {{"count", 40}}}});
  auto lines = read();
  ASSERT_EQ(lines.size(), 40u);
  std::set<std::string> levels;
  int json_lines = 0, logfmt = 0, ansi = 0, plain = 0;
  for (const auto& l : lines) {
    if (l.starts_with("{")) {
      ++json_lines;
      auto v = json::parse(l);
      levels.emplace(v.at("level").as_string());
    } else if (l.starts_with("level=")) {
      ++logfmt;
      // "level=" has six characters: in "level=info x" the blank is at 10, so 10 - 6 = 4
      // characters give "info".
      levels.emplace(l.substr(6, l.find(' ') - 6));
    } else if (l.starts_with("\x1b[")) {
      ++ansi;
      EXPECT_NE(l.find("\x1b[0m"), std::string::npos) << l;
    } else {
      ++plain;
    }
  }
  EXPECT_EQ(json_lines, 10);
  EXPECT_EQ(logfmt, 10);
  EXPECT_EQ(ansi, 10);
  EXPECT_EQ(plain, 10);
  // Only the JSON and logfmt branches add to the set, so five levels must show up among those 20
  // lines.
  EXPECT_GE(levels.size(), 5u) << "levels are mixed";
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 40u) << "every line is distinct";

  auto stamped = read({{"timestamps", "true"}});
  EXPECT_TRUE(stamped.front().starts_with("2026-01-02T03:04:05.000000000Z ")) << "current time: " << stamped.front();
}

TEST_F(FakeLogs, GeneratedRateFallsDueOverTimeAndFollowersSeeIt) {
  // Ten a second for three seconds makes 30 lines, 0.1 s apart, the first due at once.
  post({{"stamps", "kubelet"}, {"generate", {{"perSecond", 10}, {"seconds", 3}}}});
  Reply follow = logs.read("default", "web", {{"container", "app"}, {"follow", "true"}, {"timestamps", "true"}});
  ASSERT_TRUE(follow.stream);
  auto first = follow.stream(true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 1u) << "only the line due at the start";

  // At 0.45 s the line of 0.5 s is not yet due. The last stamp ends in .4, so a line bears the
  // time it fell due and not the time it was read.
  now += 450ms;
  auto next = follow.stream(false);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->size(), 4u) << "lines due at 0.1 s to 0.4 s";
  EXPECT_TRUE(next->back().starts_with("2026-01-02T03:04:05.4Z ")) << next->back();

  // 30 lines less the 1 and the 4 already streamed leave 25, however far the clock jumps.
  now += 10s;
  EXPECT_EQ(follow.stream(false)->size(), 25u) << "the rest of the 30 lines, and no more";
  EXPECT_EQ(read().size(), 30u);
  now += 10s;
  EXPECT_EQ(read().size(), 30u);

  Reply bad = logs.control("POST", R"({"namespace":"default","pod":"web","container":"app","generate":{"perSecond":0,"seconds":1}})");
  EXPECT_EQ(bad.status, 400u);
}

}  // namespace
}  // namespace tessaryn::fakes
