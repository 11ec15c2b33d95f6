#include <gtest/gtest.h>

#include <cstdlib>

#include "base/panic.hpp"
#include "observability.hpp"
#include "support/http_recorder.hpp"
#include "zeltserver.hpp"

namespace tessaryn {
namespace {

TEST(CrashReport, OnePostWithoutThePanicsMessage) {
  testing::HttpRecorder web;
  setenv("TESSARYN_SERVICE_URL", web.url().c_str(), 1);
  unsetenv("HTTP_PROXY");
  unsetenv("http_proxy");
  set_panic_hook(report_panic);
  set_panic_report_sender([](const std::string& d) { send_panic_report(d, "tessaryn/1.21.6; (Debian/12; webview/x)"); });
  EXPECT_THROW(panic("could not lock secret_things"), Panic);
  set_panic_report_sender(nullptr);
  unsetenv("TESSARYN_SERVICE_URL");
  auto reqs = web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/api/v1/error");
  auto body = json::parse(reqs[0].body);
  EXPECT_TRUE(reqs[0].body.starts_with(R"({"category":"panic","message":")"));
  EXPECT_TRUE(body.at("stack").is_null());
  std::string message(body.at("message").as_string());
  EXPECT_NE(message.find("crash_report_test.cpp:"), std::string::npos) << message;
  EXPECT_EQ(message.find("secret_things"), std::string::npos);
  EXPECT_EQ(reqs[0].headers.count("device-id"), 0u);
  EXPECT_EQ(reqs[0].headers.count("device-name"), 0u);
  EXPECT_EQ(reqs[0].headers["user-agent"], "tessaryn/1.21.6; (Debian/12; webview/x)");
}

}  // namespace
}  // namespace tessaryn
