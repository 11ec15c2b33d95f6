#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cstdlib>

#include "support/http_recorder.hpp"
#include "support/test_app.hpp"
#include "zeltserver.hpp"

namespace tessaryn {
namespace {

class ServiceTest : public ::testing::Test {
 protected:
  testing::HttpRecorder web;
  std::shared_ptr<testing::TestApp> app = std::make_shared<testing::TestApp>();
  void SetUp() override {
    setenv("TESSARYN_SERVICE_URL", web.url().c_str(), 1);
    for (auto v : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) unsetenv(v);
    app->paths.config_dir = "/nonexistent/tessaryn-config";  // default preferences: System proxy
  }
  void TearDown() override { unsetenv("TESSARYN_SERVICE_URL"); }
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
  setenv("TESSARYN_SERVICE_URL", "http://127.0.0.1:1", 1);
  auto down = testing::call(app, "track_installed_crds", json::parse(R"({"crds":[]})"));
  EXPECT_FALSE(down.resolved);
  EXPECT_EQ(down.value.at("code"), 0);
  EXPECT_EQ(down.value.at("log"), true);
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
