// Log streams: the back-off, the choice of new lines and the end rules on their
// own, then whole streams through start_log_stream against the fake API server.
#include "k8s/log_stream/stream.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "k8s/client.hpp"
#include "k8s/log_stream/body_lines.hpp"
#include "platform/process/process.hpp"

#include "base/timings.hpp"
#include "state/app_state.hpp"
#include "support/fake_control.hpp"
#include "support/kube_support.hpp"
#include "support/test_app.hpp"

namespace tessaryn::log_stream {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace testing;

// Dereferences the parsed value unchecked, so pass only valid RFC 3339 text.
SysNanos at(std::string_view text) { return *parse_rfc3339(text); }

TEST(LogBackoff, DoublesToItsCeilingWithJitterAndStartsOver) {
  // Other tests read the same timings, so the values found here are put back at the end.
  Timings saved = timings();
  // The expected delays below belong to the default timings, whatever was set before.
  set_timings(Timings{});
  LogBackoff b(7);
  // Doubling 16 s would give 32 s, which the ceiling cuts to 30 s; the second 30 s shows that it
  // stays there.
  std::vector<milliseconds> bases = {250ms, 500ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s};
  for (auto base : bases) {
    auto d = b.next();
    EXPECT_GE(d, base);
    // Jitter only lengthens a delay, and by less than the base itself: the first one lies from 250
    // ms up to, but not including, 500 ms.
    EXPECT_LT(d, 2 * base);
  }
  b.reset();
  // Only the first step can give less than 500 ms, because the second one starts there.
  EXPECT_LT(b.next(), 500ms);
  set_timings(saved);
}

// The unit is the largest one that the delay fills at least once, and zeros at the end of the
// fraction are dropped. So 312,500 µs reads "312.5ms", while 30 s and 1 ns needs all nine
// decimals.
TEST(LogDelayText, LargestUnitWithItsFraction) {
  struct Case {
    nanoseconds delay;
    const char* text;
  } cases[] = {{312'500us, "312.5ms"}, {1250ms, "1.25s"}, {1s, "1s"}, {250ms, "250ms"},
               {1500ns, "1.5µs"},       {999ns, "999ns"},  {30s + 1ns, "30.000000001s"}};
  for (const auto& c : cases) EXPECT_EQ(delay_text(c.delay), c.text) << c.text;
}

TEST(SeenLines, KeepsOnlyWhatThisStreamHasNotSeen) {
  // The steps run against this one object and their order matters, since each line kept can move
  // the newest instant that later steps are measured by.
  SeenLines seen(at("2026-01-01T00:00:05Z"));
  // The text of a line only counts within the newest instant: "a" is dropped when it comes again
  // at 6.5 s, yet kept at 7 s. Stamps before the newest instant are dropped whatever the text, and
  // a line without a stamp is kept.
  struct Step {
    std::optional<std::string_view> stamp;
    std::string raw;
    bool kept;
  } steps[] = {
      {"2026-01-01T00:00:05Z", "at the starting instant", false},
      {"2026-01-01T00:00:04.9Z", "earlier", false},
      {std::nullopt, "no time stamp", true},
      {"2026-01-01T00:00:06.5Z", "a", true},
      {"2026-01-01T00:00:06.5Z", "b", true},   // another line of the same instant
      {"2026-01-01T00:00:06.5Z", "a", false},  // seen again after a reconnect
      {"2026-01-01T00:00:06.1Z", "c", false},  // same second, before the newest
      {"2026-01-01T00:00:07Z", "a", true},
  };
  for (const auto& s : steps) {
    std::optional<SysNanos> t;
    if (s.stamp) t = at(*s.stamp);
    EXPECT_EQ(seen.keep(t, s.raw), s.kept) << s.raw << " " << s.stamp.value_or("-");
  }
  // The newest instant is that of the last line kept.
  EXPECT_EQ(seen.last(), at("2026-01-01T00:00:07Z"));
}

// Doubled braces are literal ones in a fmt string. The statuses argument is a whole JSON member
// with its key, extra_meta has to begin with a comma because it follows the namespace, and an
// empty restart policy leaves the field out of the spec.
json::value pod_json(std::string_view restart_policy, std::string_view phase, std::string_view statuses,
                     std::string_view extra_meta = "") {
  return json::parse(fmt::format(
      R"({{"apiVersion":"v1","kind":"Pod","metadata":{{"name":"web","namespace":"default"{}}},
          "spec":{{{}}},"status":{{"phase":"{}",{}}}}})",
      extra_meta, restart_policy.empty() ? "" : fmt::format(R"("restartPolicy":"{}")", restart_policy), phase,
      statuses));
}

// Builds one entry for a status list. An empty finishing time leaves out finishedAt.
std::string terminated(std::string_view name, int code, std::string_view finished = "2026-03-04T05:06:07Z") {
  return fmt::format(R"({{"name":"{}","state":{{"terminated":{{"exitCode":{}{}}}}}}})", name, code,
                     finished.empty() ? "" : fmt::format(R"(,"finishedAt":"{}")", finished));
}

// Each case isolates one rule or the precedence between two. Deletion ends the stream although the
// container runs, a finished pod ends it although the policy is Always, and a regular container
// status is taken before an init status of the same name.
TEST(LogEndRules, DecideFromThePod) {
  const std::string running = R"({"name":"app","state":{"running":{}}})";
  // A case without a message expects no decision, so the stream would go on.
  struct Case {
    const char* what;
    json::value pod;
    std::optional<std::string> message;
  } cases[] = {
      {"being deleted", pod_json("", "Running", "\"containerStatuses\":[" + running + "]",
                                 R"(,"deletionTimestamp":"2026-03-04T05:00:00Z")"),
       "pod is being deleted"},
      {"running", pod_json("Never", "Running", "\"containerStatuses\":[" + running + "]"), std::nullopt},
      {"no status", pod_json("Never", "Pending", "\"containerStatuses\":[]"), std::nullopt},
      {"Never, code 1", pod_json("Never", "Running", "\"containerStatuses\":[" + terminated("app", 1) + "]"),
       "container exited with code 1, restart policy is Never and it won't restart"},
      {"OnFailure, code 1", pod_json("OnFailure", "Running", "\"containerStatuses\":[" + terminated("app", 1) + "]"),
       std::nullopt},
      {"OnFailure, code 0", pod_json("OnFailure", "Running", "\"containerStatuses\":[" + terminated("app", 0) + "]"),
       "container exited with code 0, restart policy is OnFailure and it won't restart"},
      {"Always by default", pod_json("", "Running", "\"containerStatuses\":[" + terminated("app", 0) + "]"),
       std::nullopt},
      {"Succeeded", pod_json("Always", "Succeeded", "\"containerStatuses\":[" + terminated("app", 0) + "]"),
       "container exited with code 0, pod has finished and it won't restart"},
      {"init container done", pod_json("", "Running", "\"initContainerStatuses\":[" + terminated("app", 0) + "]"),
       "container exited with code 0, init container completed and it won't restart"},
      {"regular status decides",
       pod_json("", "Running",
                "\"containerStatuses\":[" + running + "],\"initContainerStatuses\":[" + terminated("app", 0) + "]"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = decide_log_end(c.pod, "app");
    // Stops at a case where only one side has a decision, before either optional is read.
    ASSERT_EQ(d.has_value(), c.message.has_value()) << c.what;
    if (d) {
      EXPECT_EQ(d->message, *c.message) << c.what;
    }
  }
  auto never = decide_log_end(pod_json("Never", "Running", "\"containerStatuses\":[" + terminated("app", 1) + "]"), "app");
  // The time of the decision is the container's finishedAt, here the default of terminated().
  EXPECT_EQ(never->time, at("2026-03-04T05:06:07Z"));
}

// ---- whole streams against the fake ----

class LogStreamFake : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  // Taken when the fixture is constructed, so before SetUp shortens the timings.
  Timings saved = timings();
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
  // Both start and messages use the channel set here at the time of the call. A test that starts a
  // second stream changes it first, so that the messages don't mix.
  std::uint64_t channel_id = 41;
  // Number of streams begun through start. It supplies the ids s0, s1 and so on, and tells
  // TearDown which ids to abort.
  int streams = 0;

  // Short timings keep the retries quick. A first delay from 20 ms to under 40 ms is also what the
  // test of the dropped connection relies on.
  void SetUp() override {
    Timings t = timings();
    t.log_backoff_initial = 20ms;
    t.log_backoff_max = 100ms;
    t.log_batch_interval = 30ms;
    set_timings(t);
    fake.start();
    app->state = state_with_kubeconfig(dir.write("config", fake.kubeconfig()));
  }
  // Aborts what start began while the app and the fake still exist. Tasks from run_direct are not
  // counted here, so a test that uses it has to see its task end by itself.
  void TearDown() override {
    for (int i = 0; i < streams; ++i) call(app, "abort_watcher", json::object{{"id", fmt::format("s{}", i)}});
    set_timings(saved);
  }

  json::value control(const std::string& method, const std::string& path, const json::value& body) {
    return fake_control(fake, method, path, body);
  }
  void load_pod(const json::value& pod) { control("POST", "/_fake/objects", pod); }
  // Fills in the same pod and container that start asks for, so a test gives only the lines or
  // marks.
  void append(json::object o) {
    o["namespace"] = "default";
    o["pod"] = "web";
    o["container"] = "app";
    control("POST", "/_fake/logs", o);
  }

  // emplace leaves a key alone that is already there, so a test can override a default, as with
  // "previous". The channel is assigned instead and comes from channel_id in every case.
  Answer start(json::object args) {
    args.emplace("id", fmt::format("s{}", streams++));
    args.emplace("context", "fake-token");
    args.emplace("namespace", "default");
    args.emplace("podName", "web");
    args.emplace("containerName", "app");
    args.emplace("previous", false);
    args["onEvent"] = fmt::format("__CHANNEL__:{}", channel_id);
    return call(app, "start_log_stream", args);
  }

  // run_log_stream itself, on the runtime; the future is ready when it ended.
  std::future<bool> run_direct(CancellationToken token = {}) {
    auto client = on_runtime(get_client(*app->state, "fake-token"));
    EXPECT_TRUE(client.has_value());
    LogStreamSpec spec{{client->client, "default"}, "web", "app", std::nullopt, std::nullopt,
                       app->channel("main", channel_id), token};
    // The coroutine outlives this function, so the spec is passed by value and lives in the
    // coroutine's own frame. The lambda captures nothing, since captures would die with it. The
    // returned true only gives the future a value.
    auto body = [](LogStreamSpec spec) -> boost::asio::awaitable<bool> {
      co_await run_log_stream(std::move(spec));
      co_return true;
    };
    // On a strand, as start_log_stream runs it.
    return boost::asio::co_spawn(boost::asio::make_strand(runtime_executor()), body(std::move(spec)),
                                 boost::asio::use_future);
  }

  std::vector<json::value> messages() const { return app->channel_messages(channel_id); }

  // Waits (up to the bound) until the messages satisfy the predicate.
  template <class P>
  std::vector<json::value> wait_for(P pred, std::chrono::seconds bound = 10s) {
    auto limit = steady_clock::now() + bound;
    for (;;) {
      // Each round takes a fresh snapshot, and the one that satisfied the predicate is the one
      // returned.
      auto m = messages();
      if (pred(m) || steady_clock::now() > limit) return m;
      std::this_thread::sleep_for(5ms);
    }
  }

  // The "raw" texts of every line sent, initial and logs, in order.
  static std::vector<std::string> raws(const std::vector<json::value>& m) {
    std::vector<std::string> out;
    for (const auto& v : m) {
      auto ev = v.at("event").as_string();
      // Other events carry an object as data, not a list of lines, so they have to be skipped
      // before as_array.
      if (ev != "initial" && ev != "logs") continue;
      for (const auto& l : v.at("data").as_array()) out.emplace_back(l.at("raw").as_string());
    }
    return out;
  }
  static std::size_t count_of(const std::vector<json::value>& m, std::string_view event) {
    std::size_t n = 0;
    for (const auto& v : m) n += v.at("event").as_string() == event;
    return n;
  }
  // Waits until n follow requests were answered: an end or drop mark appended
  // after that reaches the newest of them (the fake applies marks only to the
  // responses already open).
  void wait_follows(std::size_t n) {
    // Counts anew from the request journal at each call, so the first fetch, which has no follow
    // parameter, is left out.
    auto follows = [&] {
      std::size_t count = 0;
      for (const auto& e : log_requests()) count += e.query.find("follow=true") != std::string::npos;
      return count;
    };
    auto limit = steady_clock::now() + 10s;
    while (follows() < n && steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    // A fatal failure in a helper leaves only the helper; the test that called it runs on.
    ASSERT_GE(follows(), n);
  }
  // The path has to match exactly, which keeps requests for the pod object itself out of the list.
  std::vector<fakes::JournalEntry> log_requests() {
    std::vector<fakes::JournalEntry> out;
    for (auto& e : fake.api().journal())
      if (e.path == "/api/v1/namespaces/default/pods/web/log") out.push_back(e);
    return out;
  }
};

// The status carries the container name "app", the one start and append use; the end rules look
// the container up by that name.
json::value running_pod(std::string_view policy = "Always") {
  return pod_json(policy, "Running", R"("containerStatuses":[{"name":"app","state":{"running":{}}}])");
}

TEST_F(LogStreamFake, InitialThenBatchesOfAppendedLines) {
  load_pod(running_pod());
  append({{"lines", json::array{"first", "second"}}});
  ASSERT_TRUE(start({}).resolved);
  // The command may answer before the first lines were fetched, so the message has to be waited
  // for.
  auto m = wait_for([](auto& m) { return !m.empty(); });
  ASSERT_EQ(m.at(0).at("event"), "initial");
  EXPECT_EQ(raws(m), (std::vector<std::string>{"first", "second"}));

  append({{"lines", json::array{"third", R"({"level":"error","msg":"boom"})"}}});
  m = wait_for([](auto& m) { return raws(m).size() >= 4; });
  EXPECT_EQ(raws(m), (std::vector<std::string>{"first", "second", "third", R"({"level":"error","msg":"boom"})"}));

  EXPECT_EQ(m.back().at("event"), "logs");
  // The level comes out of the JSON line, where it is written "error", and is sent in upper case.
  EXPECT_EQ(m.back().at("data").as_array().back().at("level"), "ERROR");

  auto reqs = log_requests();
  ASSERT_GE(reqs.size(), 2u);
  // Without a since argument the initial fetch asks for the whole log.
  EXPECT_EQ(reqs[0].query, "container=app&timestamps=true");
  // The follow resumes from a point in time, so lines that the first fetch already delivered can
  // come again and have to be filtered out.
  EXPECT_TRUE(reqs[1].query.starts_with("container=app&follow=true&sinceTime=")) << reqs[1].query;
  EXPECT_TRUE(reqs[1].query.ends_with("Z&timestamps=true")) << reqs[1].query;
}

// Two things can close a batch: reaching 100 lines or the interval of 30 ms. Appending 250 lines
// at once makes the first limit strike first.
TEST_F(LogStreamFake, HundredLinesGoOutAsOneBatch) {
  load_pod(running_pod());
  ASSERT_TRUE(start({{"sinceSeconds", 0}}).resolved);
  // The empty initial message has to be out before the lines are appended, so that all of them
  // arrive as log batches.
  wait_for([](auto& m) { return !m.empty(); });
  json::array lines;
  for (int i = 0; i < 250; ++i) lines.push_back(json::string(fmt::format("line {}", i)));
  append({{"lines", lines}});
  auto m = wait_for([](auto& m) { return raws(m).size() >= 250; });
  ASSERT_EQ(raws(m).size(), 250u);
  EXPECT_EQ(m.at(0), json::parse(R"({"event":"initial","data":[]})"));
  // Starts at 1 because message 0 is the initial one. How the last 150 lines are split depends on
  // their arrival, so only the upper limit is checked for every batch.
  for (std::size_t i = 1; i < m.size(); ++i) EXPECT_LE(m[i].at("data").as_array().size(), 100u);
  // A full first batch shows that the size closed it and not the interval.
  EXPECT_EQ(m.at(1).at("data").as_array().size(), 100u);
  // sinceSeconds 0: no initial fetch, the follow is the first request
  EXPECT_TRUE(log_requests().at(0).query.find("follow=true") != std::string::npos);
}

// The given time, 01:00:02.25 at +01:00, is 00:00:02.25 in UTC. The request carries it cut to
// 00:00:02, so the line at 2.25 s may come back and has to be dropped by the stream, while the one
// at 2.75 s is kept.
TEST_F(LogStreamFake, SinceTimeDropsItsOwnInstantAndAsksForTheWholeSecond) {
  load_pod(running_pod());
  append({{"lines", json::array{json::object{{"text", "old"}, {"time", "2026-01-01T00:00:01.5Z"}},
                                json::object{{"text", "at since"}, {"time", "2026-01-01T00:00:02.25Z"}},
                                json::object{{"text", "later"}, {"time", "2026-01-01T00:00:02.75Z"}}}}});
  ASSERT_TRUE(start({{"sinceTime", "2026-01-01T01:00:02.25+01:00"}, {"sinceSeconds", 5}}).resolved);
  auto m = wait_for([](auto& m) { return !m.empty(); });
  EXPECT_EQ(raws(m), (std::vector<std::string>{"later"}));
  // sinceSeconds was given too but is not in the query: sinceTime wins. The %3A is an encoded
  // colon.
  EXPECT_EQ(log_requests().at(0).query, "container=app&sinceTime=2026-01-01T00%3A00%3A02Z&timestamps=true");
}

// The drop carries "thr", the beginning of the later line "three". The expected list has no line
// "thr", so a piece cut off by the lost connection must not be delivered as a line.
TEST_F(LogStreamFake, DroppedConnectionRetriesOnceWithoutRepeats) {
  load_pod(running_pod());
  append({{"lines", json::array{"one"}}});
  ASSERT_TRUE(start({}).resolved);
  wait_follows(1);
  append({{"lines", json::array{"two"}}, {"drop", "thr"}});
  auto m = wait_for([](auto& m) { return count_of(m, "retrying") >= 1; });
  // Appended only after the retry was announced, so "three" has to come through the new
  // connection.
  append({{"lines", json::array{"three"}}});
  m = wait_for([](auto& m) { return raws(m).size() >= 3; });
  EXPECT_EQ(raws(m), (std::vector<std::string>{"one", "two", "three"}));
  for (const auto& v : m)
    if (v.at("event") == "retrying") {
      EXPECT_EQ(v.at("data").at("attempt"), 1);
      // The first delay is 20 ms plus a jitter of less than 20 ms.
      EXPECT_LE(v.at("data").at("delayMs").to_number<std::int64_t>(), 40);
    }
}

// The line arrives as "bad" and two replacement characters (U+FFFD, the bytes EF BF BD). Broken
// text is no broken connection, hence no retry.
TEST_F(LogStreamFake, InvalidUtf8IsDecodedLossilyAndTheStreamGoesOn) {
  load_pod(running_pod());
  ASSERT_TRUE(start({}).resolved);
  wait_for([](auto& m) { return !m.empty(); });
  append({{"lines", json::array{json::object{{"text", "bad"}, {"invalidUtf8", true}}, "good"}}});
  auto m = wait_for([](auto& m) { return raws(m).size() >= 2; });
  EXPECT_EQ(raws(m), (std::vector<std::string>{"bad\xEF\xBF\xBD\xEF\xBF\xBD", "good"}));
  EXPECT_EQ(count_of(m, "retrying"), 0u);
}

// A line over the limit arrives cut with the marker and the lines after it
// follow, once, in the initial fetch and in the follow alike.
TEST_F(LogStreamFake, OverLongLinesArriveCutAndTheStreamGoesOn) {
  load_pod(running_pod());
  // One MiB over the limit, so the cut has to happen.
  const auto over = static_cast<std::int64_t>(kMaxLogLine + 1024 * 1024);
  append({{"lines", json::array{json::object{{"text", "early "}, {"padTo", over}}, "after"}}});
  ASSERT_TRUE(start({}).resolved);
  // With the follow open, the second pair of lines comes in through it and not through the initial
  // fetch.
  wait_follows(1);
  append({{"lines", json::array{json::object{{"text", "late "}, {"padTo", over}}, "later"}}});
  // Counts the lines without copying their long texts, as raws would at each poll.
  auto line_count = [](const std::vector<json::value>& m) {
    std::size_t n = 0;
    for (const auto& v : m)
      if (v.at("event") == "initial" || v.at("event") == "logs") n += v.at("data").as_array().size();
    return n;
  };
  // Two lines of 17 MB each go through the fake and the cut: a loaded machine needs longer.
  auto m = wait_for([&](auto& m) { return line_count(m) >= 4; }, 90s);
  auto r = raws(m);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(m.at(0).at("data").as_array().size(), 2u);  // both in the initial fetch
  for (auto [i, start] : {std::pair{0, "early x"}, {2, "late x"}}) {
    const auto& cut = r.at(static_cast<std::size_t>(i));
    EXPECT_TRUE(cut.starts_with(start)) << i;
    EXPECT_TRUE(cut.ends_with(kTruncatedMarker)) << i;
    // The marker is added on top of the limit, so a cut line can be longer than kMaxLogLine by the
    // marker's size.
    EXPECT_LE(cut.size(), kMaxLogLine + kTruncatedMarker.size()) << i;
  }
  EXPECT_EQ(r[1], "after");
  EXPECT_EQ(r[3], "later");
  EXPECT_EQ(count_of(m, "retrying"), 0u);
  std::size_t follows = 0;
  for (const auto& e : log_requests()) follows += e.query.find("follow=true") != std::string::npos;
  // A single follow shows that the long line didn't make the stream drop its connection and ask
  // again.
  EXPECT_EQ(follows, 1u);
}

TEST_F(LogStreamFake, FailedInitialFetchIsRetried) {
  load_pod(running_pod());
  append({{"lines", json::array{"one"}}});
  fakes::Fault f;
  f.path = "/api/v1/namespaces/default/pods/web/log";
  f.status = 500;
  f.message = "etcd is unhappy";
  // The first two requests fail and the third succeeds, which gives the three messages expected
  // below: two retries, counted 1 and 2, and then the initial lines.
  f.times = 2;
  fake.api().add_fault(f);
  ASSERT_TRUE(start({}).resolved);
  auto m = wait_for([](auto& m) { return count_of(m, "initial") == 1; });
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].at("event"), "retrying");
  EXPECT_EQ(m[0].at("data").at("attempt"), 1);
  // The text joins the server's message and the reason of its status.
  EXPECT_EQ(m[0].at("data").at("message"), "etcd is unhappy: InternalError");
  EXPECT_EQ(m[1].at("data").at("attempt"), 2);
  EXPECT_EQ(raws(m), (std::vector<std::string>{"one"}));
}

// The container has exited before the stream starts, yet its lines are still fetched and followed.
// The end is reported after the follow response closes.
TEST_F(LogStreamFake, TerminatedContainerUnderNeverEnds) {
  load_pod(pod_json("Never", "Running", "\"containerStatuses\":[" + terminated("app", 1, "2026-03-04T05:06:07.25Z") + "]"));
  append({{"lines", json::array{"bye"}}});
  ASSERT_TRUE(start({}).resolved);
  wait_follows(1);
  append({{"end", true}});
  auto m = wait_for([](auto& m) { return count_of(m, "ended") == 1; });
  ASSERT_EQ(m.back().at("event"), "ended");
  // The container finished at 7.25 s, but the message is stamped 7.999 s, the last millisecond of
  // that second. The test of the end rules gets the plain finishedAt from decide_log_end, so the
  // shift isn't made there.
  EXPECT_EQ(m.back().at("data"), json::parse(R"({"pod":"web","container":"app","timestamp":"2026-03-04T05:06:07.999000000Z",
      "message":"container exited with code 1, restart policy is Never and it won't restart"})"));
  EXPECT_EQ(raws(m), (std::vector<std::string>{"bye"}));
}

// A response that ends normally while the container runs is not an error: the stream asks again
// without a retry message and without sending "a" or "b" twice.
TEST_F(LogStreamFake, EndOfResponseWhileRunningFollowsAgainWithoutRepeats) {
  load_pod(running_pod());
  append({{"lines", json::array{"a"}}});
  ASSERT_TRUE(start({}).resolved);
  wait_follows(1);
  append({{"lines", json::array{"b"}}, {"end", true}});
  // "c" is appended only once the second follow is there, so that request has to deliver it.
  wait_follows(2);
  append({{"lines", json::array{"c"}}});
  auto m = wait_for([](auto& m) { return raws(m).size() >= 3; });
  EXPECT_EQ(raws(m), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(count_of(m, "retrying"), 0u);
}

TEST_F(LogStreamFake, DeletedPodEndsTheTaskSilently) {
  load_pod(running_pod());
  auto task = run_direct();
  wait_follows(1);
  // The pod has to be gone before the response ends, because the stream asks for the pod after
  // that end.
  control("POST", "/_fake/watch/delete", json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"namespace", "default"}, {"name", "web"}});
  append({{"end", true}});
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  // The one message is the initial one; neither an end nor an error is sent.
  EXPECT_EQ(messages().size(), 1u);
  // The last request is for the pod itself: once it isn't found, no further log request follows.
  EXPECT_EQ(fake.api().journal().back().path, "/api/v1/namespaces/default/pods/web");
}

TEST_F(LogStreamFake, AbortEndsAnOpenFollowAndSendsItsBatch) {
  load_pod(running_pod());
  CancellationToken token;
  auto task = run_direct(token);
  wait_follows(1);
  // The task holds a copy of this token, and cancelling the one here reaches it.
  token.cancel();
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  // No line came after the initial fetch, so ending the stream adds no message.
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(LogStreamFake, AbortBeforeTheStartSendsNothing) {
  load_pod(running_pod());
  CancellationToken token;
  token.cancel();
  auto task = run_direct(token);
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(messages().empty());
  // The cancelled token is noticed before the first request, not just before the first message.
  EXPECT_TRUE(log_requests().empty());

  // through the command: an abort that arrives first cancels the stream as it registers
  call(app, "abort_watcher", json::object{{"id", "s0"}});
  ASSERT_TRUE(start({}).resolved);
  auto reg = app->state->resource_watchers.lock("cannot lock resource_watchers");
  // The command still resolves, but nothing may stay registered under the id.
  EXPECT_TRUE(reg->watchers["main"]["s0"].empty());
}

TEST_F(LogStreamFake, PreviousInstance) {
  load_pod(running_pod());
  ASSERT_TRUE(start({{"previous", true}, {"sinceSeconds", 10}}).resolved);
  // Read without waiting: for a previous instance everything is sent before the command answers.
  auto m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], json::parse(R"({"event":"initial","data":[]})"));
  // The failure is sent as an event whose data looks like a log line, with a level and a body, and
  // the command itself still resolves.
  EXPECT_EQ(m[1].at("event"), "error");
  EXPECT_EQ(m[1].at("data").at("level"), "ERROR");
  std::string plain(m[1].at("data").at("bodyPlain").as_string());
  EXPECT_NE(plain.find("previous terminated container \"app\" in pod \"web\" not found: BadRequest"), std::string::npos)
      << plain;
  // sinceSeconds was given as 10 but doesn't appear: a previous instance is fetched whole.
  EXPECT_EQ(log_requests().back().query, "container=app&previous=true&timestamps=true");

  // A fresh channel, so the messages of the first part don't count below.
  channel_id = 43;
  append({{"previous", json::array{"was", "here"}}});
  // "yesterday" is no valid time, but the command resolves, because the since arguments play no
  // part for a previous instance.
  ASSERT_TRUE(start({{"previous", true}, {"sinceTime", "yesterday"}}).resolved);
  m = messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(raws(m), (std::vector<std::string>{"was", "here"}));
}

// kubectl reads the same lines from the fake as the stream and the previous-instance fetch deliver.
TEST_F(LogStreamFake, KubectlShowsTheLinesTheStreamDelivers) {
  if (!std::filesystem::exists("/usr/bin/kubectl")) GTEST_SKIP() << "no kubectl";
  auto pod = pod_json("Always", "Running", R"("containerStatuses":[{"name":"app","state":{"running":{}}}])");
  // kubectl looks up the name given with -c in the pod's spec, which pod_json leaves without
  // containers.
  pod.as_object()["spec"].as_object()["containers"] = json::parse(R"([{"name":"app","image":"app:1"}])");
  load_pod(pod);
  auto line = [](const char* text, const char* time) { return json::object{{"text", text}, {"time", time}}; };
  // The times use all nine decimals, so a stamp that loses precision on the way would differ from
  // kubectl's output.
  append({{"lines", json::array{line("one", "2026-01-01T00:00:01.123456789Z"),
                                line(R"({"level":"warn","msg":"two"})", "2026-01-01T00:00:02.000000001Z")}},
          {"previous", json::array{line("earlier life", "2025-12-31T23:59:59.987654321Z")}}});
  ASSERT_TRUE(start({}).resolved);
  auto m = wait_for([](auto& m) { return !m.empty(); });
  channel_id = 45;
  ASSERT_TRUE(start({{"previous", true}}).resolved);
  auto prev = messages();

  auto kubeconfig = dir.write("kubectl-config", fake.kubeconfig());
  auto kubectl = [&](std::vector<std::string> args) {
    process::SpawnOptions opts;
    opts.argv = {"/usr/bin/kubectl", "logs", "web", "-c", "app", "--timestamps"};
    opts.argv.insert(opts.argv.end(), args.begin(), args.end());
    opts.env_set = {{"KUBECONFIG", kubeconfig.string()}};
    process::Output out;
    // A run that went through converts to false; the exit status of kubectl is checked separately.
    EXPECT_FALSE(process::run(opts, std::chrono::seconds(60), out));
    EXPECT_TRUE(out.status.success()) << out.err;
    return out.out;
  };
  // Rebuilds the form that kubectl prints with --timestamps: the time, a blank and the line. It
  // reads only message 0, so all lines have to be in the initial message.
  auto as_text = [](const std::vector<json::value>& m) {
    std::string out;
    for (const auto& l : m.at(0).at("data").as_array())
      out += fmt::format("{} {}\n", l.at("timestamp").as_string().c_str(), l.at("raw").as_string().c_str());
    return out;
  };
  EXPECT_EQ(kubectl({}), as_text(m));
  EXPECT_EQ(kubectl({"--previous"}), as_text(prev));
}

// A start that is refused leaves nothing behind: no message on its channel and no entry in the
// registry.
TEST_F(LogStreamFake, ContextWithoutClientRejects) {
  json::object args{{"id", "x"},           {"context", "no-such-context"}, {"namespace", "default"},
                    {"podName", "web"},     {"containerName", "app"},       {"previous", false},
                    {"onEvent", "__CHANNEL__:44"}};
  auto a = call(app, "start_log_stream", args);
  EXPECT_FALSE(a.resolved);
  EXPECT_TRUE(app->channel_messages(44).empty());
  EXPECT_TRUE(app->state->resource_watchers.lock("cannot lock resource_watchers")->watchers.empty());
}

}  // namespace
}  // namespace tessaryn::log_stream
