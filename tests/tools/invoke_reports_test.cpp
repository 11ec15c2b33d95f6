// Reports and updates through tessaryn-invoke, against the fake web service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/json.hpp"
#include "fakes/webservice/service.hpp"
#include "support/minisign_tool.hpp"
#include "support/release_feed.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

using fakes::WebScript;
using testing::run_tool;

// Runs the tessaryn-invoke binary as a child process and checks both ends: what reaches a fake web
// service and what the tool prints. The reporting test feeds commands on standard input and
// compares the requests in the service's journal. The update tests publish a signed build on the
// same kind of fake, then look at the file the tool replaces. Output is read as one JSON value per
// line, and the order of those lines is part of what is checked. A test must finish changing the
// environment before it starts a run, since that is how the run learns its addresses, key and
// target.
std::vector<json::value> output_lines(const std::string& out) {
  std::vector<json::value> v;
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t j = out.find('\n', i);
    // A last line without a newline runs to the end of the text; i then becomes size + 1 and the
    // loop ends.
    if (j == std::string::npos) j = out.size();
    // Blank lines are skipped, because an empty string is not a JSON value.
    if (j > i) v.push_back(json::parse(out.substr(i, j - i)));
    i = j + 1;
  }
  return v;
}

std::string header(const fakes::WebRequest& r, std::string_view name) {
  // Names are compared exactly, letter case included, and the first match wins. A missing header
  // gives "(none)", whose 6 characters fail the 64-character check with a readable message.
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "(none)";
}

TEST(InvokeReports, ErrorsAndFeedbackReachTheServiceCleanedWithTheRealIdentity) {
  fakes::FakeWebService web;
  testing::TempHome home;
  auto env = home.env();
  env["TESSARYN_SERVICE_URL"] = web.url();
  env["TESSARYN_LOG"] = "debug";  // the trace of each call, payload included
  auto r = run_tool({TESSARYN_INVOKE_BIN}, env,
                    R"S(track_error {"category":"ui","message":"app://localhost/explore/c1,c2/ns1/c1/default/web:12:5 failed"}
track_error {"category":"ui","message":"client error (x)"}
track_error {"category":"ui","message":"the auth exec command 'aws' failed"}
track_error {"category":"ui","message":"Client error (y)"}
track_error {"category":"ui","message":"sent with Bearer abcdefghijklmnopqrstuvwxyz012345"}
track_error {"category":"ui","message":"open https://login.example/device?user_code=QWER-TYUI","stack":"and enter the code QWER-TYUI"}
send_email {"body":"Message: hi\nEmail: none"}
)S");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto sent = web.journal();
  // Seven commands give five requests: "client error (x)" and the failed auth exec command are not
  // sent, while "Client error (y)" is, so letter case decides. The assertion also guards the
  // indexes below.
  ASSERT_EQ(sent.size(), 5u) << r.out;
  // The list c1,c2 becomes {contexts}, then c1, default and web become {context}, {namespace} and
  // {name}. The ns1 part and the position 12:5 stay. A stack the command did not give is sent as
  // null.
  EXPECT_EQ(sent[0].body,
            R"({"category":"ui","message":"app://localhost/explore/{contexts}/ns1/{context}/{namespace}/{name}:12:5 failed","stack":null})");
  EXPECT_EQ(sent[1].body, R"S({"category":"ui","message":"Client error (y)","stack":null})S");
  // Only the absence of the token is checked, so the text put in its place may change freely.
  EXPECT_EQ(sent[2].body.find("abcdefghijklmnopqrstuvwxyz012345"), std::string::npos) << sent[2].body;
  // A device code is the user's to read, not the maker's, nor the log's.
  EXPECT_EQ(sent[3].body,
            R"({"category":"ui","message":"open https://login.example/device?user_code=********","stack":"and enter the code ********"})");
  EXPECT_EQ(r.err.find("QWER-TYUI"), std::string::npos) << r.err;
  EXPECT_EQ(sent[4].target, "/api/v1/email/send");
  // The script gave only a body; the subject is added on the way out.
  EXPECT_EQ(sent[4].body, R"({"body":"Message: hi\nEmail: none","subject":"Tessaryn Feedback"})");
  for (const auto& s : sent) {
    std::string id = header(s, "Device-ID");
    EXPECT_EQ(id.size(), 64u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_TRUE(header(s, "User-Agent").starts_with("tessaryn/1.21.6; (")) << header(s, "User-Agent");
  }

  // An empty 204: the e-mail is rejected, the survey is open; a 404 with JSON is false.
  web.script("/api/v1/email/send", {WebScript::Mode::None, 204, ""});
  web.script("/api/v1/survey/init", {WebScript::Mode::None, 204, ""});
  // Both commands run in one process, so the two answers come back in script order.
  auto empty = run_tool({TESSARYN_INVOKE_BIN}, env, "send_email {\"body\":\"b\"}\ncheck_survey_init {\"surveyId\":\"s\"}\n");
  auto lines = output_lines(empty.out);
  ASSERT_EQ(lines.size(), 2u) << empty.out;
  EXPECT_EQ(lines[0].at("kind"), "reject");
  EXPECT_EQ(lines[0].at("value").at("code"), 0);
  EXPECT_EQ(lines[0].at("value").at("log"), true);
  EXPECT_EQ(lines[1], json::parse(R"({"kind":"resolve","value":true})"));
  web.script("/api/v1/email/send", {WebScript::Mode::Body, 404, R"({"message":"no"})"});
  auto missing = run_tool({TESSARYN_INVOKE_BIN, "send_email", R"({"body":"b"})"}, env);
  EXPECT_EQ(missing.out, "{\"kind\":\"resolve\",\"value\":false}\n");
}

// Gives each test its own service, signing key and target file, with an environment that points
// the tool at them.
class InvokeUpdates : public ::testing::Test {
 protected:
  fakes::FakeWebService web;
  testing::TempHome home;
  // The target has a directory to itself, so a test can count what an update leaves beside it.
  testing::TempDir keys, install;
  testing::SigningKey key;
  std::string build = std::string(1000, 'b');
  std::filesystem::path target;
  std::map<std::string, std::string> env;

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so nothing below needs to allow for a
    // missing key.
    if (!testing::minisign_program()) GTEST_SKIP() << "minisign is not installed (scripts/setup installs it)";
    key = testing::make_signing_key(keys.path(), "release");
    // The old text differs from the new build and the mode is set to 0755, so a test can tell a
    // replaced file from an untouched one and see whether the mode survived.
    target = install.write("tessaryn", "the running build");
    ::chmod(target.c_str(), 0755);
    web.script("/api/versions", {WebScript::Mode::Body, 200, testing::kTwoVersionsAhead});
    env = home.env();
    env["TESSARYN_UPDATER_ENDPOINT"] = web.url() + "/api/latest";
    env["TESSARYN_UPDATER_PUBKEY"] = key.public_base64;
    env["TESSARYN_VERSIONS_URL"] = web.url() + "/api/versions";
    env["TESSARYN_UPDATE_TARGET"] = target.string();
  }
  // The arguments are taken by value so that the program can be put in front. The environment is
  // read at each call, so a test may change it between runs.
  testing::ToolRun invoke(std::vector<std::string> args) {
    args.insert(args.begin(), TESSARYN_INVOKE_BIN);
    return run_tool(args, env);
  }
};

TEST_F(InvokeUpdates, CheckThenInstallThenRestart) {
  fakes::Artefact pieces;
  // The pieces add up to the 1000 bytes of the build; change one and the other must follow. Read
  // one at a time, they end at 40, 80 and 100 percent.
  pieces.pieces = {400, 400, 200};
  pieces.piece_delay = std::chrono::milliseconds(100);  // long enough for each piece to be read alone
  testing::publish_release(web, keys.path(), key, build, {}, pieces);
  auto check = invoke({"check_for_updates"});
  EXPECT_EQ(check.out,
            "{\"kind\":\"resolve\",\"value\":{\"version\":\"1.22.0\",\"date\":\"2026-01-15T10:00:00Z\","
            "\"versions_behind\":2,\"notes\":\"<b>Fixes</b> & more\"}}\n");

  // The pieces come 100 ms apart, as long as the progress interval: how many steps a busy machine
  // shows depends on when each read lands (the cadence has its own test), so this checks the order.
  auto no = invoke({"--answer", "No", "start_update"});
  EXPECT_EQ(no.exit_code, 0) << no.err;
  auto lines = output_lines(no.out);
  ASSERT_GE(lines.size(), 4u) << "a step before the end, the dialog and the answer: " << no.out;
  double last = 0;
  // Adding 2 to i leaves out the dialog and the final answer without subtracting from an unsigned
  // size.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("name"), "update-download-progress") << no.out;
    // Starting from 0, each step must be greater than the one before, so a repeated or zero
    // percentage fails.
    EXPECT_GT(lines[i].at("payload").as_double(), last) << no.out;
    last = lines[i].at("payload").as_double();
  }
  EXPECT_EQ(last, 100.0) << no.out;
  EXPECT_EQ(lines[lines.size() - 2],
            json::parse(R"({"kind":"dialog","title":"Ready to Restart","message":"The installation was successful, do you )"
                        R"(want to restart the application now?","buttons":["Yes","No"]})"));
  EXPECT_EQ(lines.back(), json::parse(R"({"kind":"resolve","value":null})"));
  // The answer was No, yet the build is in place: the question is about restarting and comes after
  // the installation.
  EXPECT_EQ(testing::read_text(target), build);
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // One entry means that no temporary or backup file is left next to the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.path()), {}), 1);

  auto yes = invoke({"--answer", "Yes", "start_update"});
  EXPECT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_TRUE(yes.out.ends_with("{\"kind\":\"restart\"}\n")) << yes.out;
}

TEST_F(InvokeUpdates, ARejectedUpdateLeavesTheTargetAndFailsTheRun) {
  fakes::Artefact tampered;
  tampered.tampered = true;
  testing::publish_release(web, keys.path(), key, build, {}, tampered);
  auto r = invoke({"--answer", "Yes", "start_update"});
  EXPECT_EQ(r.exit_code, 1);
  auto lines = output_lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().at("kind"), "reject");
  // Yes was offered as the answer, so the missing dialog shows that the update failed before the
  // question was reached.
  EXPECT_EQ(r.out.find("\"dialog\""), std::string::npos);
  EXPECT_EQ(testing::read_text(target), "the running build");

  // Without a target of its own the invoke tool installs nothing.
  testing::publish_release(web, keys.path(), key, build, {});
  // The release has just been published again without tampering, which leaves the missing target
  // as the reason for the refusal.
  env.erase("TESSARYN_UPDATE_TARGET");
  auto untargeted = invoke({"start_update"});
  EXPECT_NE(untargeted.out.find("TESSARYN_UPDATE_TARGET names no file to replace"), std::string::npos) << untargeted.out;
}

}  // namespace
}  // namespace tessaryn
