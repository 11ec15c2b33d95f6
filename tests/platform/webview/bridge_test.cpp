#include "platform/webview/bridge.hpp"

#include <gtest/gtest.h>

#include "platform/webview/shell.hpp"
#include "support/deep_json.hpp"

namespace tessaryn::webview {
namespace {

const std::string kKey = "00112233445566778899aabbccddeeff";

TEST(Bridge, PageMessagesNeedTheKeyAndTheApplicationsOrigin) {
  struct Case {
    std::string message, page, refusal;
  } cases[] = {
      {R"({"key":"KEY","id":1,"cmd":"x","args":{}})", "app://evil/", "not the application's own"},
      {R"({"key":"KEY","id":1,"cmd":"x","args":{}})", "https://localhost/", "not the application's own"},
      {R"({"key":"KEY","id":1,"cmd":"x","args":{}})", "app://localhost.evil/", "not the application's own"},
      {R"({"key":"KEY","id":1,"cmd":"x","args":{}})", "", "not the application's own"},
      {R"({"id":1,"cmd":"x","args":{}})", "app://localhost/", "invoke key"},
      {R"({"key":"00112233445566778899aabbccddeefe","id":1,"cmd":"x"})", "app://localhost/", "invoke key"},
      {R"({"key":"0011","id":1,"cmd":"x"})", "app://localhost/", "invoke key"},
      {R"({"key":7,"id":1,"cmd":"x"})", "app://localhost/", "invoke key"},
      {R"(not json)", "app://localhost/", "could not be parsed"},
      {R"({"key":"KEY","cmd":"x"})", "app://localhost/", "malformed"},
      {R"({"key":"KEY","id":0,"cmd":"x"})", "app://localhost/", "malformed"},
      {R"({"key":"KEY","id":1.5,"cmd":"x"})", "app://localhost/", "malformed"},
      {R"({"key":"KEY","id":1,"cmd":5})", "app://localhost/", "malformed"},
      {R"({"key":"KEY","id":1,"cmd":"x","args":[1]})", "app://localhost/", "malformed"},
  };
  for (auto c : cases) {
    if (auto at = c.message.find("KEY"); at != std::string::npos) c.message.replace(at, 3, kKey);
    auto checked = check_page_message(c.message, kKey, c.page);
    EXPECT_FALSE(checked.call) << c.message << " from " << c.page;
    EXPECT_NE(checked.refusal.find(c.refusal), std::string::npos) << checked.refusal;
  }
}

TEST(Bridge, ARefusedMessageKeepsItsIdWhereItCanBeRead) {
  const std::string too_deep = testing::nested_json(10'001);
  struct Case {
    std::string message;
    std::uint64_t id;
    std::string refusal;
  } cases[] = {
      {R"({"key":"KEY","id":5,"cmd":"x","args":)" + too_deep + "}", 5, "the message could not be parsed"},
      {R"({"key":"KEY","id":6,"cmd":"x",)", 6, "the message could not be parsed"},
      {R"({"args":{"id":8},"id":7.0,"cmd":)", 7, "the message could not be parsed"},
      {R"({"args":{"id":8},"cmd":"x")", 0, "the message could not be parsed"},
      {R"({"key":"KEY","id":-1,"cmd":)", 0, "the message could not be parsed"},
      {R"(not json)", 0, "the message could not be parsed"},
      {R"({"key":"00112233445566778899aabbccddeefe","id":9,"cmd":"x"})", 9, "missing or wrong invoke key"},
      {R"({"key":"KEY","id":10,"cmd":5})", 10, "malformed"},
  };
  for (auto c : cases) {
    if (auto at = c.message.find("KEY"); at != std::string::npos) c.message.replace(at, 3, kKey);
    auto checked = check_page_message(c.message, kKey, "app://localhost/");
    EXPECT_FALSE(checked.call) << c.message.substr(0, 60);
    EXPECT_EQ(checked.id, c.id) << c.message.substr(0, 60);
    EXPECT_NE(checked.refusal.find(c.refusal), std::string::npos) << checked.refusal;
  }
  // Arguments nested past 32 levels are a call like any other.
  auto deep = check_page_message(R"({"key":")" + kKey + R"(","id":11,"cmd":"x","args":{"a":)" + testing::nested_json(40) + "}}",
                                 kKey, "app://localhost/");
  ASSERT_TRUE(deep.call) << deep.refusal;
  EXPECT_EQ(deep.call->id, 11u);
}

TEST(Bridge, AcceptedCallsCarryIdCommandAndArguments) {
  auto checked = check_page_message(R"({"key":")" + kKey + R"(","id":7,"cmd":"start_watcher","args":{"a":1}})",
                                    kKey, "app://localhost/explore/x?y#z");
  ASSERT_TRUE(checked.call);
  EXPECT_EQ(checked.call->id, 7u);
  EXPECT_EQ(checked.call->command, "start_watcher");
  EXPECT_EQ(checked.call->args, json::parse(R"({"a":1})"));
  // Numbers from the page may arrive as doubles; absent arguments are an empty object.
  auto bare = check_page_message(R"({"key":")" + kKey + R"(","id":3.0,"cmd":"x"})", kKey, "app://localhost");
  ASSERT_TRUE(bare.call);
  EXPECT_EQ(bare.call->id, 3u);
  EXPECT_EQ(bare.call->args, json::value(json::object{}));
}

TEST(Bridge, ADevelopmentServerIsTheOnlyOriginWhenUsed) {
  std::string message = R"({"key":")" + kKey + R"(","id":1,"cmd":"x"})";
  EXPECT_TRUE(check_page_message(message, kKey, "http://localhost:5173/explore/a", "http://localhost:5173").call);
  EXPECT_FALSE(check_page_message(message, kKey, "http://localhost:51730/", "http://localhost:5173").call);
  EXPECT_FALSE(check_page_message(message, kKey, "app://localhost/", "http://localhost:5173").call);
}

TEST(Bridge, KeysAreRandomHex) {
  std::string a = random_invoke_key(), b = random_invoke_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Bridge, FacilitiesAreGrantedToTheApplicationsWindowLabels) {
  for (std::string label : {"main", "main-", "main-abc", "main-ABCDEFGHIJKLMNOPQRST"}) EXPECT_TRUE(facility_granted(label)) << label;
  for (std::string label : {"mainx", "Main", "other", "", "xmain-a"}) EXPECT_FALSE(facility_granted(label)) << label;
  EXPECT_TRUE(is_facility_command("plugin:log|log"));
  EXPECT_FALSE(is_facility_command("list_contexts"));
}

}  // namespace
}  // namespace tessaryn::webview
