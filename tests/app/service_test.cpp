#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cstdlib>

#include "base/timings.hpp"
#include "support/scoped_env.hpp"
#include "support/http_recorder.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "platform/net/error.hpp"
#include "preferences.hpp"
#include "zeltserver.hpp"

namespace tessaryn {
namespace {

class ServiceTest : public ::testing::Test {
 protected:
  testing::HttpRecorder web;
  std::shared_ptr<testing::TestApp> app = std::make_shared<testing::TestApp>();
  testing::ScopedEnvironment env;
  void SetUp() override {
    env.set("TESSARYN_SERVICE_URL", web.url());
    for (auto v : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) env.unset(v);
    app->paths.config_dir = "/nonexistent/tessaryn-config";  // default preferences: System proxy
  }
};

TEST_F(ServiceTest, CrdReportCarriesTheIdentityAndTheFigures) {
  web.answer(204, "");
  auto a = testing::call(app, "track_installed_crds", json::parse(R"({"crds":[3,-1,0]})"));
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.value, json::value(true));
  auto reqs = web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/t1");
  EXPECT_EQ(reqs[0].body, R"({"c":[3,-1,0]})");
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].headers["device-id"], "device");
  EXPECT_EQ(reqs[0].headers["device-name"], "host");
  EXPECT_EQ(reqs[0].headers["user-agent"], "agent");
}

TEST_F(ServiceTest, StatusDecidesAndFailuresReject) {
  web.answer(500, "{}");
  EXPECT_EQ(testing::call(app, "track_installed_crds", json::parse(R"({"crds":[]})")).value, json::value(false));
  EXPECT_FALSE(testing::call(app, "track_installed_crds", json::parse(R"({"crds":[4294967296]})")).resolved);
  env.set("TESSARYN_SERVICE_URL", "http://127.0.0.1:1");
  auto down = testing::call(app, "track_installed_crds", json::parse(R"({"crds":[]})"));
  EXPECT_FALSE(down.resolved);
  EXPECT_EQ(down.value.at("code"), 0);
  EXPECT_EQ(down.value.at("log"), true);
}

TEST_F(ServiceTest, AnInvalidProxyIsReportedWithoutItsCredentials) {
  struct Case {
    std::string proxy, message;
  } cases[] = {
      {"http://user:hunter2@proxy:notaport", "failed to create http client: invalid proxy URL 'http://***@proxy:notaport'"},
      {"socks5://user:hunter2@[::1", "failed to create http client: invalid proxy URL 'socks5://***@[::1'"},
      {"user:hunter2@proxy:port:x", "failed to create http client: invalid proxy URL 'http://***@proxy:port:x'"},
  };
  testing::TempDir config;
  app->paths.config_dir = config.path();
  for (const auto& c : cases) {
    PreferencesContent p;
    p.proxy = {ProxySetting::Kind::Manual, c.proxy};
    write_preferences(*app, p);
    auto a = testing::call(app, "track_installed_crds", json::parse(R"({"crds":[]})"));
    ASSERT_FALSE(a.resolved) << c.proxy;
    EXPECT_EQ(a.value.at("message"), json::value(c.message)) << c.proxy;
    EXPECT_EQ(a.value.at("log"), true);
  }
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(ServiceTest, JsonRepliesAndEmptyBodies) {
  auto run = [&](ServiceRequest r) {
    boost::asio::io_context io;
    std::optional<ServiceJsonReply> out;
    boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> { out = co_await service_post_json(r); },
                          boost::asio::detached);
    io.run();
    return std::move(*out);
  };
  web.answer(500, R"({"error":"x"})");
  auto r = run({"/api/v1/error", json::object{}, app->state, app.get()});
  EXPECT_EQ(r.status, 500);
  ASSERT_TRUE(r.body);
  EXPECT_EQ(r.body->at("error"), "x");
  web.answer(204, "");
  auto empty = run({"/api/v1/error", json::object{}, app->state, app.get()});
  EXPECT_EQ(empty.status, 204);
  EXPECT_FALSE(empty.body);
}

}  // namespace
}  // namespace tessaryn

namespace tessaryn {
namespace {

TEST(ServiceProxy, ManualTexts) {
  auto bare = manual_service_proxy("proxy.local:3128");
  EXPECT_EQ(bare.kind, net::ProxySettings::Kind::Http);
  EXPECT_EQ(bare.host, "proxy.local");
  EXPECT_EQ(bare.port, 3128);
  auto socks = manual_service_proxy("socks5://10.0.0.1");
  EXPECT_EQ(socks.kind, net::ProxySettings::Kind::Socks5);
  EXPECT_EQ(socks.port, 1080);
  auto auth = manual_service_proxy("http://u:p%40ss@p:8080");
  EXPECT_EQ(auth.password, "p@ss");
  EXPECT_THROW(manual_service_proxy("ftp://x:1"), net::NetError);
}

TEST(ServiceProxy, SystemProxyHonoursNoProxy) {
  testing::ScopedEnvironment env;
  env.set("HTTPS_PROXY", "http://corp:8080");
  env.unset("NO_PROXY");
  env.unset("no_proxy");
  net::Endpoint ep{true, "api.tessaryn.dev", 443};
  auto p = system_service_proxy(ep);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "corp");
  env.set("NO_PROXY", ".tessaryn.dev");
  EXPECT_FALSE(system_service_proxy(ep));
  env.unset("NO_PROXY");
  env.unset("HTTPS_PROXY");
  EXPECT_FALSE(system_service_proxy(ep));
}

}  // namespace
}  // namespace tessaryn

namespace tessaryn {
namespace {

// The post runs on an io_context for at most `bound`; nullopt when it had not ended by then.
std::optional<Expected<ServiceReply, std::string>> post_within(ServiceRequest request, std::chrono::seconds bound) {
  boost::asio::io_context io;
  std::optional<Expected<ServiceReply, std::string>> out;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out = co_await service_post(std::move(request)); },
      boost::asio::detached);
  io.run_for(bound);
  return out;
}

TEST(ServiceLimits, AServiceThatNeverAnswersFailsWithinTheLimits) {
  testing::SilentListener silent;
  auto app = std::make_shared<testing::TestApp>();
  app->paths.config_dir = "/nonexistent/tessaryn-config";
  testing::ScopedEnvironment env;
  for (auto v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) env.unset(v);
  const Timings saved = timings();
  struct Case {
    std::string url;  // http: the request hangs; https: the TLS handshake, part of connecting, hangs
    Millis connect_limit, request_limit;
    std::string error;
  };
  const Case cases[] = {
      {silent.url("http"), Millis(60'000), Millis(100),
       "request to " + silent.url("http") + "/t timed out after 100 ms"},
      {silent.url("https"), Millis(100), Millis(60'000),
       "connect to 127.0.0.1:" + std::to_string(silent.port()) + " timed out"},
  };
  for (const auto& c : cases) {
    Timings t = saved;
    t.service_connect_limit = c.connect_limit;
    t.service_request_limit = c.request_limit;
    set_timings(t);
    env.set("TESSARYN_SERVICE_URL", c.url);
    auto reply = post_within({"/t", json::object{}, app->state, app.get()}, std::chrono::seconds(10));
    ASSERT_TRUE(reply) << c.url << ": still waiting";
    ASSERT_FALSE(*reply) << c.url;
    EXPECT_EQ(reply->error(), c.error);
  }
  set_timings(saved);
}

}  // namespace
}  // namespace tessaryn
