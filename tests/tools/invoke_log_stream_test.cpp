// A log stream through tessaryn-invoke against the fake API server: the
// initial lines, appended batches, a dropped connection, the end of a
// container that will not restart, and a previous instance that is missing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <thread>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"
#include "support/fake_control.hpp"
#include "support/kube_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

using namespace std::chrono;
using namespace testing;

json::value pod(std::string_view state) {
  return json::parse(fmt::format(R"({{"apiVersion":"v1","kind":"Pod","metadata":{{"name":"web","namespace":"default"}},
      "spec":{{"restartPolicy":"Never"}},
      "status":{{"phase":"Running","containerStatuses":[{{"name":"app","state":{}}}]}}}})",
                                 state));
}

TEST(InvokeLogStream, FollowsUntilTheContainerEnds) {
  fakes::FakeApiServer fake;
  fake.start();
  TempDir dir;
  TempHome home;
  auto config = dir.write("config", fake.kubeconfig());
  fake_control(fake, "POST", "/_fake/objects", pod(R"({"running":{}})"));
  auto append = [&](json::object o) {
    o["namespace"] = "default";
    o["pod"] = "web";
    o["container"] = "app";
    fake_control(fake, "POST", "/_fake/logs", o);
  };
  append({{"lines", json::array{"hello"}}});

  auto env = home.env();
  env["KUBECONFIG"] = config.string();
  env["SHELL"] = "/bin/true";
  std::string args = R"({"id":"s","context":"fake-token","namespace":"default","podName":"web",)"
                     R"("containerName":"app","onEvent":"$channel","previous":)";
  auto run = std::async(std::launch::async, [&] {
    return run_tool({TESSARYN_INVOKE_BIN, "--timeout", "60"}, env,
                    "list_contexts {}\nstart_log_stream " + args + "false}\nsleep 3\nstart_log_stream " + args +
                        "true}\n");
  });

  // Each step waits for the stream's next follow request.
  auto follows = [&] {
    std::size_t n = 0;
    for (const auto& e : fake.api().journal()) n += e.query.find("follow=true") != std::string::npos;
    return n;
  };
  // Generous: a loaded machine running the instrumented build takes seconds to start the tool.
  auto wait_follows = [&](std::size_t n) {
    auto limit = steady_clock::now() + 40s;
    while (follows() < n && steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    ASSERT_GE(follows(), n);
  };
  wait_follows(1);
  append({{"lines", json::array{"two", "three"}}, {"drop", "fou"}});
  wait_follows(2);
  append({{"lines", json::array{"four"}}});
  fake_control(fake, "POST", "/_fake/objects",
               pod(R"({"terminated":{"exitCode":3,"finishedAt":"2026-02-03T04:05:06Z"}})"));
  append({{"end", true}});

  auto r = run.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<json::value> first, second;
  std::size_t pos = 0;
  while (pos < r.out.size()) {
    auto nl = r.out.find('\n', pos);
    auto v = json::parse(r.out.substr(pos, nl - pos));
    pos = nl == std::string::npos ? r.out.size() : nl + 1;
    if (v.at("kind") != "channel") continue;
    (v.at("id") == 1 ? first : second).push_back(v.at("message"));
  }
  std::vector<std::string> events, raws;
  for (const auto& m : first) {
    events.emplace_back(m.at("event").as_string());
    if (m.at("data").is_array())
      for (const auto& l : m.at("data").as_array()) raws.emplace_back(l.at("raw").as_string());
  }
  ASSERT_GE(events.size(), 4u) << r.out;
  EXPECT_EQ(events.front(), "initial");
  EXPECT_EQ(events.back(), "ended");
  EXPECT_EQ(std::count(events.begin(), events.end(), "retrying"), 1);
  EXPECT_EQ(raws, (std::vector<std::string>{"hello", "two", "three", "four"}));
  for (const auto& m : first)
    if (m.at("event") == "retrying") EXPECT_EQ(m.at("data").at("attempt"), 1);
  EXPECT_EQ(first.back().at("data"),
            json::parse(R"({"pod":"web","container":"app","timestamp":"2026-02-03T04:05:06.999000000Z",)"
                        R"("message":"container exited with code 3, restart policy is Never and it won't restart"})"));

  ASSERT_EQ(second.size(), 2u) << r.out;
  EXPECT_EQ(second[0], json::parse(R"({"event":"initial","data":[]})"));
  EXPECT_EQ(second[1].at("event"), "error");
  EXPECT_EQ(second[1].at("data").at("level"), "ERROR");
}

}  // namespace
}  // namespace tessaryn
