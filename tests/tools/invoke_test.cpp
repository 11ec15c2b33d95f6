// tessaryn-invoke as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.hpp"
#include "deviceid.hpp"
#include "platform/host/facts.hpp"
#include "support/http_recorder.hpp"
#include "support/run_tool.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::TempHome;

// Runs tessaryn-invoke as a user would, with one command in its arguments or a script on standard
// input, and checks the output, error stream and exit status. Each test has a temporary home, so
// state lasts for one test at most. Answers and events are read from standard output as JSON
// lines, while debug traces must stay on standard error. One test also records the web request a
// command makes and compares its identity headers.
std::vector<json::value> lines(const std::string& out) {
  std::vector<json::value> v;
  size_t i = 0;
  while (i < out.size()) {
    size_t j = out.find('\n', i);
    if (j == std::string::npos) j = out.size();
    if (j > i) v.push_back(json::parse(out.substr(i, j - i)));
    i = j + 1;
  }
  return v;
}

fs::path log_dir(const TempHome& home) { return home.root / "data" / "dev.tessaryn.desktop" / "logs"; }

TEST(InvokeTool, AnswersAndExitStatus) {
  TempHome home;
  auto env = home.env();
  auto unknown = run_tool({TESSARYN_INVOKE_BIN, "no_such", "{}"}, env);
  // A rejected command sets the exit status to 1, and the reason is still printed as a normal
  // answer line.
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "{\"kind\":\"reject\",\"value\":\"Command no_such not found\"}\n");

  env["SHELL"] = "/bin/true";
  auto reset = run_tool({TESSARYN_INVOKE_BIN, "reset_state", "{}"}, env);
  EXPECT_EQ(reset.exit_code, 0) << reset.err;
  // The event must come before the answer, as the text is compared as a whole.
  EXPECT_EQ(reset.out,
            "{\"kind\":\"event\",\"name\":\"tessaryn:reset\",\"target\":\"all\",\"payload\":null}\n"
            "{\"kind\":\"resolve\",\"value\":null}\n");
}

TEST(InvokeTool, ScriptsKeepStateAcrossLines) {
  TempHome home;
  auto r = run_tool({TESSARYN_INVOKE_BIN, "--window", "main-x"},
                    home.env(),
                    "# comment\n"
                    "list_all_portforward {}\n"
                    "&abort_portforward {\"id\":\"a\"}\n"
                    "sleep 0.01\n"
                    "cancel_operation {\"id\":\"op\"}\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto v = lines(r.out);
  // Four lines come out, of which the first two are compared by value: the empty list, then the
  // event sent by the abort.
  ASSERT_EQ(v.size(), 4u) << r.out;
  EXPECT_EQ(write_json(v[0]), R"({"kind":"resolve","value":[]})");
  EXPECT_EQ(write_json(v[1]), R"({"kind":"event","name":"tessaryn:portforward","target":"all","payload":[]})");
}

TEST(InvokeTool, DebugTraceGoesToStderrOnly) {
  TempHome home;
  auto env = home.env();
  env["TESSARYN_LOG"] = "debug";
  // The opening {"id":" takes 7 bytes and the closing "} takes 2, so 3992 letters bring the total
  // to 4001.
  std::string big = "{\"id\":\"" + std::string(4001 - 9, 'x') + "\"}";  // 4001 bytes of compact JSON
  ASSERT_EQ(big.size(), 4001u);
  auto r = run_tool({TESSARYN_INVOKE_BIN},
                    env, "cancel_operation " + big + "\npty_write {\"sessionId\":\"s\"}\n");
  EXPECT_NE(r.err.find("][\x1b[37mDEBUG\x1b[0m][tessaryn] IPC command 'cancel_operation' with payload: {\"id\":\"xxx"),
            std::string::npos)
      << r.err;
  // One character over the limit of 4000, so the note must report exactly 1.
  EXPECT_NE(r.err.find("... <truncated 1 chars>\n"), std::string::npos);
  // This command ran in the same script at the same level, yet its call is not traced.
  EXPECT_EQ(r.err.find("pty_write"), std::string::npos);
  EXPECT_FALSE(fs::exists(log_dir(home)));  // the log file is the application's
  EXPECT_EQ(r.out.find("IPC command"), std::string::npos);  // standard output holds only answers

  env["TESSARYN_LOG"] = "TRACE";
  auto t = run_tool({TESSARYN_INVOKE_BIN, "cancel_operation", "{\"id\":\"x\"}"}, env);
  EXPECT_EQ(t.exit_code, 0);
  // TRACE is accepted as a level, since the run succeeds, but it does not bring the debug trace
  // with it.
  EXPECT_EQ(t.err.find("IPC command"), std::string::npos);
  env["TESSARYN_LOG"] = "info";
  auto i = run_tool({TESSARYN_INVOKE_BIN, "cancel_operation", "{\"id\":\"x\"}"}, env);
  EXPECT_EQ(i.err.find("IPC command"), std::string::npos);
}

TEST(InvokeTool, ServiceRequestsCarryTheIdentity) {
  TempHome home;
  testing::HttpRecorder web;
  auto env = home.env();
  env["TESSARYN_SERVICE_URL"] = web.url();
  auto r = run_tool({TESSARYN_INVOKE_BIN, "track_installed_crds", R"({"crds":[1,2]})"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // What the application sends, with a headless handle's web-view version.
  auto os = host::os_release();
  // The expected values come from the same functions, called in the test's own process; the length
  // check at the end holds even if both sides changed together.
  EXPECT_EQ(reqs[0].headers["device-id"], device_id());
  EXPECT_EQ(reqs[0].headers["device-name"], device_name());
  EXPECT_EQ(reqs[0].headers["user-agent"], format_user_agent(os.name, os.version, "unknown"));
  EXPECT_EQ(device_id().size(), 64u);
}

}  // namespace
}  // namespace tessaryn
