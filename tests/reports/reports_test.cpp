#include <gtest/gtest.h>

#include "error_reports.hpp"
#include "fakes/webservice/service.hpp"
#include "support/scoped_env.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using fakes::WebScript;

TEST(AnonymizeExploreUrls, ReplacesEveryAddressUnderOurOrigins) {
  const std::vector<std::string> origins{"app://localhost", "http://127.0.0.1:4100"};
  struct Case {
    std::string in, out;
  } cases[] = {
      {"app://localhost/explore/c1,c2/ns1/c1/default/web:12:5 failed",
       "app://localhost/explore/{contexts}/ns1/{context}/{namespace}/{name}:12:5 failed"},
      {"at app://localhost/explore/a/b/c/d/e/f and http://127.0.0.1:4100/explore/p/q/r/s/t",
       "at app://localhost/explore/{contexts}/b/{context}/{namespace}/{name}/f and "
       "http://127.0.0.1:4100/explore/{contexts}/q/{context}/{namespace}/{name}"},
      // four segments are no address; another origin is left alone
      {"app://localhost/explore/a/b/c/d", "app://localhost/explore/a/b/c/d"},
      {"https://example.test/explore/a/b/c/d/e", "https://example.test/explore/a/b/c/d/e"},
      {"http://127.0.0.1:4101/explore/a/b/c/d/e", "http://127.0.0.1:4101/explore/a/b/c/d/e"},
      // the last segment runs to the next "/" or ":", blanks and line breaks included
      {"app://localhost/explore/a/b/c/d/pod name\nmore words", "app://localhost/explore/{contexts}/b/{context}/{namespace}/{name}"},
      {"no address here", "no address here"},
  };
  for (const auto& c : cases) EXPECT_EQ(anonymize_explore_urls(c.in, origins), c.out) << c.in;
}

class ReportsTest : public ::testing::Test {
 protected:
  fakes::FakeWebService web;
  std::shared_ptr<testing::TestApp> app = std::make_shared<testing::TestApp>();
  testing::ScopedEnvironment env;
  void SetUp() override {
    env.set("TESSARYN_SERVICE_URL", web.url());
    for (auto v : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) env.unset(v);
    app->paths.config_dir = "/nonexistent/tessaryn-config";
  }
  testing::Answer call(const std::string& command, const std::string& args) {
    return testing::call(app, command, json::parse(args));
  }
};

TEST_F(ReportsTest, TrackErrorFiltersExactlyAndSendsTheRestCleaned) {
  struct Case {
    std::string message;
    bool sent;
  } cases[] = {
      {"client error (x)", false},
      {"the auth exec command 'gcloud' failed", false},
      {"Client error (x)", true},
      {"a client error (x)", true},
  };
  for (const auto& c : cases) {
    web.clear_journal();
    json::object args{{"category", "ui"}, {"message", c.message}};
    auto a = testing::call(app, "track_error", args);
    EXPECT_EQ(a.value, json::value(true)) << c.message;
    EXPECT_EQ(web.journal().size(), c.sent ? 1u : 0u) << c.message;
  }

  web.clear_journal();
  auto a = call("track_error", R"({"category":"render","message":"app://localhost/explore/c1,c2/ns1/c1/default/web:12:5 failed"})");
  EXPECT_EQ(a.value, json::value(true));
  auto sent = web.journal();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/v1/error");
  EXPECT_EQ(sent[0].body,
            R"({"category":"render","message":"app://localhost/explore/{contexts}/ns1/{context}/{namespace}/{name}:12:5 failed","stack":null})");
  std::vector<std::pair<std::string, std::string>> identity;
  for (const auto& [n, v] : sent[0].headers)
    if (n == "Content-Type" || n == "Device-ID" || n == "Device-Name" || n == "User-Agent") identity.emplace_back(n, v);
  EXPECT_EQ(identity, (decltype(identity){{"Content-Type", "application/json"}, {"Device-ID", "device"},
                                          {"Device-Name", "host"}, {"User-Agent", "agent"}}));

  // Secrets are masked in message and stack, after the addresses are gone.
  web.clear_journal();
  call("track_error", R"({"category":"ui","message":"Authorization: Bearer abcdefghijklmnopqrstuvwx","stack":"at app://localhost/explore/a/b/c/d/token=s3cr3tvalue12345:1:2"})");
  sent = web.journal();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.find("abcdefghijklmnopqrstuvwx"), std::string::npos) << sent[0].body;
  EXPECT_EQ(sent[0].body.find("s3cr3tvalue12345"), std::string::npos) << sent[0].body;
  EXPECT_NE(sent[0].body.find("{namespace}/{name}:1:2"), std::string::npos) << sent[0].body;
}

TEST_F(ReportsTest, StatusDecidesAndAnEmptyReplyIsAFailureOnlyWhereJsonIsRead) {
  const std::string email = R"({"body":"Message: hi\nEmail: none"})";
  const std::string survey = R"({"surveyId":"s1","answers":null})";
  // An empty 204: the survey is open, but the e-mail's reply does not read.
  for (auto path : {"/api/v1/email/send", "/api/v1/survey/init"}) web.script(path, {WebScript::Mode::None, 204, ""});
  auto mail = call("send_email", email);
  ASSERT_FALSE(mail.resolved);
  EXPECT_EQ(mail.value.at("code"), 0);
  EXPECT_EQ(mail.value.at("log"), true);
  EXPECT_EQ(call("check_survey_init", R"({"surveyId":"s1"})").value, json::value(true));

  // A 404 with JSON: false from every command.
  for (auto path : {"/api/v1/email/send", "/api/v1/survey/init", "/api/v1/survey/response", "/api/v1/error"})
    web.script(path, {WebScript::Mode::Body, 404, R"({"message":"gone"})"});
  web.clear_journal();
  EXPECT_EQ(call("send_email", email).value, json::value(false));
  EXPECT_EQ(call("check_survey_init", R"({"surveyId":"s1"})").value, json::value(false));
  EXPECT_EQ(call("submit_survey_response", survey).value, json::value(false));
  EXPECT_EQ(call("track_error", R"({"category":"c","message":"m"})").value, json::value(false));
  auto sent = web.journal();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].body, R"({"body":"Message: hi\nEmail: none","subject":"Tessaryn Feedback"})");
  EXPECT_EQ(sent[1].body, R"({"surveyId":"s1"})");
  EXPECT_EQ(sent[2].body, R"({"answers":null,"surveyId":"s1"})");

  // A reply that is not JSON rejects; a dropped connection makes the survey closed.
  web.script("/api/v1/survey/response", {WebScript::Mode::NotJson, 200, ""});
  EXPECT_FALSE(call("submit_survey_response", survey).resolved);
  web.script("/api/v1/survey/init", {WebScript::Mode::Drop});
  EXPECT_EQ(call("check_survey_init", R"({"surveyId":"s1"})").value, json::value(false));
}

}  // namespace
}  // namespace tessaryn
